/*
 * Checks the framing that puts a text between DLE STX and DLE ETX, and two ways of cutting it out
 * again. Send_DLE adds the marks; Recv_DLE_WithData takes one complete text and gives either its
 * payloads or nothing at all. DleFrameCutter takes bytes as reads deliver them and carries an
 * unfinished frame over to the next feed. Payloads are not escaped, so a DLE ETX inside one ends
 * the frame early.
 */
#include "reader/mp200/DleFrameCutter.h"
#include "reader/mp200/PcDELProtocol.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace zorv;

namespace {
// Writes frames readably: "<" is DLE STX and ">" is DLE ETX; "^" a lone DLE.
QByteArray wire(const char* text) {
    // "<A>" becomes the bytes 10 02 41 10 03. A "^" at the end of one read and "\x03" at the start
    // of the next spell a mark cut in half.
    QByteArray out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '<':
            out.append("\x10\x02", 2);
            break;
        case '>':
            out.append("\x10\x03", 2);
            break;
        case '^':
            out.append('\x10');
            break;
        default:
            out.append(*p);
        }
    }
    return out;
}
// Latin-1 maps each byte to the character of the same value, so the control bytes survive the
// conversion.
QString text(const char* t) {
    return QString::fromLatin1(wire(t));
}
} // namespace

TEST(SendDle, FramesTheTextUnchanged) {
    EXPECT_EQ(Send_DLE(QString()), text("<>"));
    EXPECT_EQ(Send_DLE("MP200DataRequest"), text("<MP200DataRequest>"));
    EXPECT_EQ(Send_DLE(text("a>b")), text("<a>b>")) << "no escaping";
}

TEST(RecvDle, CutsWholeTextsAsTheReaderFramesThem) {
    struct Case {
        const char* in;
        std::optional<QStringList> out;
    };
    const QString dleStxB = QStringLiteral("A") + text("<") + QStringLiteral("B");
    // The text must begin with DLE STX and end with DLE ETX, or the result is nullopt, even if it
    // holds a whole frame, as "x<A>" does. Between frames, stray text is skipped. "<>" gives one
    // empty payload, not an empty list.
    const Case cases[] = {
        {"<>", QStringList{""}},
        {"<A><B>", QStringList{"A", "B"}},
        {"<A>xyz<B>", QStringList{"A", "B"}},
        {"<A<B>", QStringList{dleStxB}},
        {"<A>B>", QStringList{"A"}},
        {"<A^xB>", QStringList{text("A^xB")}},
        {"<A><B", std::nullopt},
        {"x<A>", std::nullopt},
        {"<>x", std::nullopt},
        {"<^", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Recv_DLE_WithData(text(c.in)), c.out) << c.in;
}

TEST(RecvDle, CuttingAFramedTextGivesTheTextBack) {
    auto* rng = QRandomGenerator::global();
    for (int round = 0; round < 500; ++round) {
        QString t;
        const int len = rng->bounded(40);
        // The upper limit is exclusive, so characters run from 1 to 0x1F. In so small a range DLE,
        // STX and ETX turn up often.
        for (int i = 0; i < len; ++i)
            t.append(QChar(char16_t(rng->bounded(1, 0x20))));
        // Such a text would be cut at its own DLE ETX and could not come back whole.
        if (t.contains(text(">")))
            continue;
        EXPECT_EQ(Recv_DLE_WithData(Send_DLE(t)), QStringList{t});
    }
}

TEST(DleFrameCutter, DeliversEachFrameWhenItsLastByteArrives) {
    struct Case {
        const char* name;
        std::vector<const char*> reads;
        // One inner list for each read; an empty one means that read completed no frame.
        std::vector<std::vector<const char*>> payloadsPerRead;
    };
    // Some literals are broken after a hex escape, because an A or B right behind it would be
    // taken as a further hex digit.
    const Case cases[] = {
        {"two frames in one read", {"<A><B>"}, {{"A", "B"}}},
        {"frame over three reads", {"<A", "BC", "D>"}, {{}, {}, {"ABCD"}}},
        {"one frame and half the next", {"<A><B", "C>"}, {{"A"}, {"BC"}}},
        {"DLE ETX split between reads", {"<A^", "\x03"}, {{}, {"A"}}},
        {"DLE STX split between reads",
         {"^", "\x02"
               "A>"},
         {{}, {"A"}}},
        {"stray bytes before the start are dropped", {"junk", "<A>"}, {{}, {"A"}}},
        {"stray DLE ETX outside a frame", {">x<A>"}, {{"A"}}},
        {"text after ETX waits for a start", {"<A>B>"}, {{"A"}}},
        {"DLE STX inside a frame is payload",
         {"<A<B>"},
         {{"A\x10\x02"
           "B"}}},
        {"a DLE before DLE ETX is payload", {"<A^^", "\x03"}, {{}, {"A\x10"}}},
        {"empty frame", {"<>"}, {{""}}},
    };
    for (const Case& c : cases) {
        DleFrameCutter cutter;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            QList<QByteArray> expected;
            for (const char* p : c.payloadsPerRead[i])
                expected.append(wire(p));
            EXPECT_EQ(cutter.feed(wire(c.reads[i])), expected) << c.name << ", read " << i;
        }
    }
}

// With a bound of 16, the first read leaves 10 payload bytes and the second would make 20, so the
// frame is given up there.
TEST(DleFrameCutter, APartialFramePastTheBoundIsDroppedAndCuttingResumes) {
    DleFrameCutter cutter(16);
    EXPECT_TRUE(cutter.feed(wire("<0123456789")).isEmpty());
    EXPECT_TRUE(cutter.feed(wire("0123456789")).isEmpty());
    EXPECT_EQ(cutter.carriedBytes(), 0) << "nothing of the oversized frame is kept";
    EXPECT_EQ(cutter.feed(wire("rest-of-big>")), QList<QByteArray>{}) << "its end gives nothing";
    EXPECT_EQ(cutter.feed(wire("<ok>")), QList<QByteArray>{"ok"});
    EXPECT_EQ(DleFrameCutter()
                  .feed(wire("<") + QByteArray(DleFrameCutter::kMaxPayload, 'x') + wire(">"))
                  .size(),
              1)
        << "a payload of exactly the bound passes";
}

TEST(DleFrameCutter, ResetForgetsAHalfFrame) {
    DleFrameCutter cutter;
    cutter.feed(wire("<half"));
    EXPECT_GT(cutter.carriedBytes(), 0);
    cutter.reset();
    // Without the reset these bytes would complete the old frame and deliver "halfB".
    EXPECT_EQ(cutter.feed(wire("B>")), QList<QByteArray>{});
    EXPECT_EQ(cutter.feed(wire("<C>")), QList<QByteArray>{"C"});
}

// A flip in one of the four mark bytes leaves the frame without a start or an end, so the inner
// loop sees nothing. A flip in the payload still delivers a frame, with one byte changed.
TEST(DleFrameCutter, NoFlippedBitGivesBackTheOriginalPayload) {
    const QByteArray payload = R"({"ConnectionKind":"MP200Data"})";
    const QByteArray framed = wire("<") + payload + wire(">");
    for (int byte = 0; byte < framed.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray tampered = framed;
            tampered[byte] = char(tampered[byte] ^ (1 << bit));
            DleFrameCutter cutter;
            for (const QByteArray& p : cutter.feed(tampered))
                EXPECT_NE(p, payload) << "byte " << byte << " bit " << bit;
        }
    }
}
