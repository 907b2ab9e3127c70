/*
 * Drives the facade's chip, contactless, display, PIN, memory-card and firmware calls against a
 * simulated reader. The fixture stores a good reply per command code; a test makes a call and
 * compares both ends, the bytes the simulator received and the lines the listener or a completion
 * block recorded. Both kinds of answer land in one list, so an answer too many, or a block that
 * should have stayed silent, shows up as an extra line. Exchanges need plugIn() first, and
 * settle() comes before a check of the whole list so that a late answer is not missed.
 */
#include "FacadeFixture.h"

#include "reader/ipos/ServiceReplies.h"
#include "sim/ipos/IPosFirmwareReceiver.h"

#include <functional>

namespace {
using Call = std::function<void(MPOSService&)>;

// Keeps a missing text apart from an empty one: nullopt prints as "none", an empty string as
// nothing. "time 1 none" therefore proves that the block was given no text.
QString opt(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("none"));
}

// Also records the chip, display and signature callbacks, and blocks.
class PeripheryListener : public RecordingListener {
public:
    // The two-argument arg() fills both places in one pass, so a percent sign inside the first
    // text cannot be taken for a place marker by the second. The flag prints as 1 or 0.
    void onReturnPowerOnIccResult(bool ok, const QString& ksn, const QString& atr,
                                  qint64 n) override {
        add(QStringLiteral("icc on %1 %2 %3 %4").arg(ok).arg(ksn, atr).arg(n));
    }
    void onReturnPowerOffIccResult(bool ok) override { add(QStringLiteral("icc off %1").arg(ok)); }
    void onReturnApduResult(bool ok, const QString& apdu, qint64 n) override {
        add(QStringLiteral("apdu %1 %2 %3").arg(ok).arg(apdu).arg(n));
    }
    // The expected line is plain "batch": the dictionary handed along is not part of it. The same
    // holds for onDoTradeResult, whose tracks do not show in "trade 1".
    void onReturnBatchSendAPDUResult(const TextDictionary& d) override { add("batch", d); }
    void onLcdShowCustomDisplay(bool ok) override { add(QStringLiteral("lcd %1").arg(ok)); }
    void onRequestSignatureResult(const QByteArray& data) override {
        add("signature " + QString::fromLatin1(data.toHex()));
    }
    void onRequestGetCardNoResult(const QString& cardNo) override { add("card " + cardNo); }
    void onDoTradeResult(qint64 r, const TextDictionary& d) override {
        add(QStringLiteral("trade %1").arg(r), d);
    }
};

class PeripheryOperations : public FacadeTest {
protected:
    // Member initialisers run before this body, so periphery already exists when it becomes the
    // fixture's listener and the delegate. A test that needs a refusal overrides its command's
    // reply later or pushes a cue.
    PeripheryOperations() {
        listener = periphery;
        facade.setDelegate(listener);
        // Both power-on calls read this layout: the ten bytes FFFF to 08 come back as the first
        // text, 07 as the trailing number, and 03 counts the three bytes 3B6800 of the second
        // text.
        const QByteArray power = hex("01 FFFF0102030405060708 07 03 3B6800");
        sim.setReply(0x16, 0x60, power);
        sim.setReply(0x16, 0x80, {});
        // 04 is the number reported last and 02 the length of 9000, which gives "apdu 1 9000 4".
        // The contactless reply below has 00 in that place and so ends in 0.
        sim.setReply(0x16, 0x70, hex("01 04 02 9000"));
        sim.setReply(0x16, 0xB0, "6222");
        sim.setReply(0x16, 0xC0, hex("AA 9000"));
        sim.setReply(0x41, 0x10, {});
        sim.setReply(0x41, 0x40, hex("ABCD"));
        sim.setReply(0x16, 0xF0, "12.00");
        sim.setReply(0x22, 0x00, {});
        sim.setReply(0x21, 0x00, {});
        sim.setReply(0x21, 0x40, {});
        sim.setReply(0x17, 0x00, power);
        sim.setReply(0x17, 0x20, {});
        sim.setReply(0x17, 0x10, hex("01 00 02 9000"));
        // A type byte, then three tracks, each behind its own length: "ABC", an empty one and
        // "12". A zero length is a valid empty track.
        sim.setReply(0x10, 0x30, hex("02 03 414243 00 02 3132"));
        sim.setReply(0x11, 0x13, hex("0102030405060708"));
        // After two bytes that do not show in the answer come 0001, printed as 1, and two fields
        // behind their lengths: 02 for AABB and 08 for the eight bytes that follow.
        sim.setReply(0x10, 0x71, hex("0000 0001 02 AABB 08 1122334455667788"));
        sim.setReply(0x17, 0x30, hex("0E"));
        sim.setReply(0x17, 0x40, hex("DEADBEEF"));
        sim.setReply(0x17, 0x50, {});
        sim.setReply(0x40, 0x00, {});
        sim.setReply(0x40, 0x11, {});
    }
    // Builds the whole frame expected from the facade, so a comparison covers the header and check
    // byte as well as the data. The wait is a single byte: the signature's 300 seconds go out as
    // 300 - 256 = 44.
    static QByteArray command(quint8 code, quint8 sub, quint8 seconds, const QByteArray& data) {
        return Sim::frame(0x21, code, sub, seconds, data);
    }
    // A block that records its arguments as a line.
    template <typename... Args> std::function<void(Args...)> block(const QString& name) {
        // The block owns a share of the listener, not a pointer to the fixture, so it can still
        // record if it runs after the calling statement has finished.
        auto l = periphery;
        return [l, name](Args... args) {
            // The fold appends the arguments from left to right, and overload resolution picks a
            // text() for each type. A type without a matching overload fails to compile or
            // converts, so add one along with a new block signature.
            QStringList parts{name};
            (parts.append(text(args)), ...);
            l->add(parts.join(' '));
        };
    }
    static QString text(bool b) { return QString::number(b); }
    static QString text(qint64 n) { return QString::number(n); }
    static QString text(const QString& s) { return s; }
    static QString text(const std::optional<QString>& s) { return opt(s); }
    // Joins only the values, without their keys, so "1,AABB,1122334455667788" also depends on the
    // order in which the dictionary hands them out.
    static QString text(const std::optional<TextDictionary>& d) {
        return d ? QStringList(d->values()).join(',') : QStringLiteral("none");
    }

    std::shared_ptr<PeripheryListener> periphery = std::make_shared<PeripheryListener>();
};

using S = MPOSService;
using OptText = const std::optional<QString>&;
} // namespace

// Runs all the cases on one plugged-in facade. A call that leaves the link or the facade's state
// disturbed therefore makes a later case fail, not just its own.
TEST_F(PeripheryOperations, PayloadsOnTheWireAndTheirOneAnswer) {
    struct Case {
        const char* name;
        Call call;
        QList<QByteArray> frames;
        QString answer;
    };
    const QByteArray eight = hex("0102030405060708");
    const Case cases[] = {
        {"chip power on",
         [](S& f) { f.powerOnIcc(); },
         {command(0x16, 0x60, 30, {})},
         "icc on 1 FFFF0102030405060708 3B6800 7"},
        {"chip power off",
         [](S& f) { f.powerOffIcc(); },
         {command(0x16, 0x80, 20, {})},
         "icc off 1"},
        {"APDU",
         [](S& f) { f.sendApdu("00A40400"); },
         {command(0x16, 0x70, 30, hex("00A40400"))},
         "apdu 1 9000 4"},
        {"APDU batch",
         [](S& f) {
             // The first two strings are sent as they are. The third goes behind 80 80FA0000 and
             // its length in bytes, here 08 for sixteen hex digits.
             f.VIPOSBatchSendAPDU({{1, {"13", "00112233445566", "0102030405060708"}}});
         },
         {command(0x16, 0xC0, 10, hex("13 00112233445566 80 80FA0000 08") + eight)},
         "batch"},
        {"chip card number",
         [](S& f) { f.getIccCardNo("20261214101010"); },
         {command(0x16, 0xB0, 30, hex("01 0508 20261214101010 FF 313233"))},
         "card 6222"},
        {"display aligned right",
         [](S& f) { f.lcdShowCustomDisplay(2, "C4E3BAC3", 9); },
         {command(0x41, 0x10, 9, hex("40 C4E3BAC3 00"))},
         "lcd 1"},
        {"signature",
         [](S& f) { f.signature(); },
         {command(0x41, 0x40, 300 & 0xFF, {})},
         "signature abcd"},
        {"amount with a two-byte symbol",
         [this](S& f) {
             // The length in front of the symbol counts UTF-8 bytes, not characters: one yen sign
             // is sent as 02 C2A5. The 12 follows as 0C.
             f.getInputAmountWithSymbol(QStringLiteral("¥"), 12, 30,
                                        block<bool, const QString&>("amount"));
         },
         {command(0x16, 0xF0, 30, hex("02 C2A5 0C"))},
         "amount 1 12.00"},
        {"amount without symbol",
         [this](S& f) {
             // Only the low byte of the second number is sent, so 0x10C becomes 0C, the same as
             // 12. An empty symbol still needs its zero length.
             f.getInputAmountWithSymbol({}, 0x10C, 30, block<bool, const QString&>("amount"));
         },
         {command(0x16, 0xF0, 30, hex("00 0C"))},
         "amount 1 12.00"},
        {"date and time",
         [this](S& f) { f.setSystemDateTime("20261214", 5, block<bool, OptText>("time")); },
         {command(0x22, 0x00, 5, QByteArray("20261214"))},
         "time 1 none"},
        {"merchant",
         [this](S& f) { f.setMerchantID("A1B2", 5, block<bool, OptText>("merchant")); },
         {command(0x21, 0x00, 5, hex("A1B2"))},
         "merchant 1 none"},
        {"terminal",
         [this](S& f) { f.setTerminalID("C1", 5, block<bool, OptText>("terminal")); },
         {command(0x21, 0x40, 5, hex("C1"))},
         "terminal 1 none"},
        {"contactless on ignores its first argument",
         [this](S& f) { f.powerOnNFC(99, 6, block<bool, OptText, OptText, qint64>("nfc on")); },
         {command(0x17, 0x00, 6, {})},
         "nfc on 1 FFFF0102030405060708 3B6800 7"},
        {"contactless off",
         [this](S& f) { f.powerOffNFC(6, block<bool>("nfc off")); },
         {command(0x17, 0x20, 6, {})},
         "nfc off 1"},
        {"contactless APDU",
         [this](S& f) { f.sendApduByNFC("00B2010C", 6, block<bool, OptText, qint64>("nfc apdu")); },
         {command(0x17, 0x10, 6, hex("00B2010C"))},
         "nfc apdu 1 9000 0"},
        {"plain tracks",
         [](S& f) { f.getMagneticTrackPlaintext(8); },
         {command(0x10, 0x30, 8, {})},
         "trade 1"},
        {"CBC-MAC over 9 characters pads 7 zeros",
         [this](S& f) { f.cbc_mac(16, 1, 0, "ABCDEFGHI", 5, block<OptText>("cbc")); },
         {command(0x11, 0x13, 5, hex("0000 10 01 01 0010 4142434445464748 4900000000000000"))},
         "cbc 0102030405060708"},
        {"CBC-MAC over 8 characters adds nothing",
         [this](S& f) { f.cbc_mac(8, 2, 0, "ABCDEFGH", 5, block<OptText>("cbc")); },
         {command(0x11, 0x13, 5, hex("0000 08 02 01 0008 4142434445464748"))},
         "cbc 0102030405060708"},
        {"CBC-MAC over 3 hex bytes pads 5 zeros",
         [this](S& f) { f.cbc_mac_cn(16, 1, 0, "A1A2A3", 5, block<OptText>("cbc")); },
         {command(0x11, 0x13, 5, hex("0000 10 01 01 0008 A1A2A30000000000"))},
         "cbc 0102030405060708"},
        {"PIN entry on the reader",
         [this](S& f) {
             // The prompt is sent in GBK with a closing zero that its length includes: two
             // characters make four bytes, plus one is 05. The two hex strings follow, each behind
             // a byte count: 02 6222 and 01 A1.
             f.getPin(1, 2, 6, QStringLiteral("密码"), "6222", "A1", 40,
                      block<bool, const std::optional<TextDictionary>&>("pin"));
         },
         {command(0x10, 0x71, 40, hex("0000 01 02 06 05 C3DCC2EB00 02 6222 01 A1"))},
         "pin 1 1,AABB,1122334455667788"},
        {"amount confirmed by 0E",
         [this](S& f) { f.confirmAmount("12.00", 20, block<bool>("confirm")); },
         {command(0x17, 0x30, 20, hex("0000 06 31322E3030 00"))},
         "confirm 1"},
        {"memory card read",
         [this](S& f) {
             // The PIN is sent behind its length, 03 FFFFFF. The address 0020 goes out as written
             // and the count 16 as the two bytes 0010, which is why 65536 is refused in a later
             // test.
             f.readBusinessCard("01", 1, "FFFFFF", "0020", 16, 9,
                                block<bool, const QString&>("read"));
         },
         {command(0x17, 0x40, 9, hex("0000 01 02 0001 03 FFFFFF 00 0020 0010"))},
         "read 1 DEADBEEF"},
        {"memory card write with a new PIN",
         [this](S& f) {
             // The count in front of the data is worked out from it: C1C2 gives 0002. The reply is
             // empty, so the block's text is empty too and the expected line ends in a space.
             f.writeBusinessCard("01", 2, "0030", "C1C2", "FFFFFF", true, 9,
                                 block<bool, const QString&>("write"));
         },
         {command(0x17, 0x50, 9, hex("0000 01 02 0002 03 FFFFFF 01 00 0030 0002 C1C2"))},
         "write 1 "},
    };
    plugIn();
    // sim.received() keeps growing over the whole test. This counts the frames already checked, so
    // that mid(total) yields just those of the current case.
    int total = 0;
    for (const Case& c : cases) {
        periphery->lines.clear();
        c.call(facade);
        ASSERT_TRUE(waitFor(c.answer))
            << c.name << ": " << periphery->seen().join('|').toStdString();
        // waitFor() returns at the first match. Settling afterwards gives a second answer time to
        // arrive, and the comparison with a one-element list then catches it.
        settle();
        EXPECT_EQ(periphery->seen(), QStringList{c.answer}) << c.name;
        EXPECT_TRUE(facade.isIdle()) << c.name;
        const QList<QByteArray> got = sim.received().mid(total);
        total += got.size();
        // Must be an ASSERT: the loop below indexes c.frames by the number of frames received, so
        // a surplus frame would read past its end.
        ASSERT_EQ(got.size(), c.frames.size()) << c.name;
        for (int i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].toHex(), c.frames[i].toHex()) << c.name << " frame " << i;
    }
    EXPECT_TRUE(periphery->allOnMain);
}

// Runs each call against each kind of failure. The blocks record into the same list as the
// listener, so a single error line also proves that no block ran.
TEST_F(PeripheryOperations, EveryFailureIsOneAnswerAndNoBlock) {
    Sim::Cue corrupt;
    corrupt.corruptCheckByte = true;
    Sim::Cue silent;
    silent.silent = true;
    // A reply with id 0x25 is the reader saying that its own wait ran out, error 13. A damaged
    // reply counts as no reply, so it ends in error 0 just like silence.
    Sim::Cue readerTimeout;
    readerTimeout.replyId = 0x25;
    const struct {
        const char* name;
        Sim::Cue cue;
        const char* error;
    } failures[] = {{"bad check byte", corrupt, "error 0"},
                    {"silence", silent, "error 0"},
                    {"reader's time-out", readerTimeout, "error 13"}};
    const Call calls[] = {
        [](S& f) { f.powerOnIcc(); },
        [](S& f) { f.sendApdu("00A4"); },
        [](S& f) {
            f.VIPOSBatchSendAPDU({{1, {"FE", "00112233445566", "00"}}});
        },
        [](S& f) { f.lcdShowCustomDisplay(1, "41"); },
        [](S& f) { f.signature(); },
        [this](S& f) {
            f.getInputAmountWithSymbol("$", 12, 5, block<bool, const QString&>("amount"));
        },
        [this](S& f) { f.setMerchantID("A1", 5, block<bool, OptText>("merchant")); },
        [this](S& f) { f.powerOnNFC(0, 5, block<bool, OptText, OptText, qint64>("nfc on")); },
        [this](S& f) { f.sendApduByNFC("00B2", 5, block<bool, OptText, qint64>("nfc apdu")); },
        [this](S& f) { f.cbc_mac_cn(16, 1, 0, "A1", 5, block<OptText>("cbc")); },
        [this](S& f) {
            f.getPin(1, 1, 6, "PIN", "", "", 5,
                     block<bool, const std::optional<TextDictionary>&>("pin"));
        },
        [this](S& f) { f.confirmAmount("1", 5, block<bool>("confirm")); },
        [this](S& f) {
            f.readBusinessCard("01", 1, "FF", "00", 1, 5, block<bool, const QString&>("read"));
        },
        [](S& f) { f.getMagneticTrackPlaintext(5); },
    };
    plugIn();
    for (const auto& failure : failures) {
        for (size_t i = 0; i < std::size(calls); ++i) {
            periphery->lines.clear();
            sim.pushCue(failure.cue);
            // Has to be read before the call, as the command may reach the simulator at once. It
            // is the count reached when this call's single frame has arrived.
            const int frames = sim.receivedCount() + 1;
            calls[i](facade);
            if (failure.cue.silent) {
                EXPECT_TRUE(runOutSilence(frames)) << i;
            }
            ASSERT_TRUE(waitFor(failure.error)) << failure.name << " " << i;
            settle();
            EXPECT_EQ(periphery->seen(), QStringList{failure.error}) << failure.name << " " << i;
            EXPECT_TRUE(facade.isIdle()) << failure.name << " " << i;
        }
    }
}

TEST_F(PeripheryOperations, NoReaderASecondCallAndRefusedArguments) {
    facade.setMerchantID("A1", 5, block<bool, OptText>("merchant"));
    facade.powerOnIcc();
    // With no reader plugged in, both calls answer through the listener and the merchant block
    // stays silent, so two lines are all there is.
    ASSERT_TRUE(test::runUntil([&] { return periphery->seen().size() == 2; }));
    settle();
    EXPECT_EQ(periphery->seen(), QStringList({"no reader", "no reader"}));
    EXPECT_TRUE(
        facade.synVIPOSBatchSendAPDU(false, {{1, {"FE", "00112233445566", "00"}}}).isEmpty());
    // The synchronous form tells its failures apart: -2 here without a reader, -1 in a later test
    // where the reader answers with a result other than 0.
    EXPECT_EQ(facade.syncStartPowerWithVender(1, 2, 5), -2);

    plugIn();
    Sim::Cue hold;
    hold.hold = true;
    sim.pushCue(hold);
    facade.powerOnNFC(0, 5, block<bool, OptText, OptText, qint64>("nfc on"));
    // The first command must be at the reader before the next call is made; otherwise that call
    // would not meet a running operation whose reply is outstanding.
    ASSERT_TRUE(test::runUntil([&] { return sim.receivedCount() == 1; }));
    facade.confirmAmount("1", 5, block<bool>("confirm")); // refused: ends the first
    ASSERT_TRUE(waitFor("error 5"));
    EXPECT_TRUE(runOutTeardownWait());
    ASSERT_TRUE(test::runUntil([&] { return facade.rstState() == 2; }));
    // Lets the held reply go only after the stop is complete. It belongs to an operation that has
    // already answered with error 5, so it must add no line.
    sim.release();
    settle();
    EXPECT_EQ(periphery->seen(), QStringList{"error 5"});
    EXPECT_TRUE(facade.isIdle());

    // Malformed or oversized arguments: error 7, nothing sent.
    periphery->lines.clear();
    const int before = sim.receivedCount();
    const Call refused[] = {
        [](S& f) { f.sendApdu("00A"); },
        [](S& f) { f.sendApdu(""); },
        [](S& f) { f.lcdShowCustomDisplay(0, "4G"); },
        [this](S& f) {
            // The symbol's length is one byte, so 256 characters are one more than it can express.
            f.getInputAmountWithSymbol(QString(256, 'x'), 1, 5,
                                       block<bool, const QString&>("amount"));
        },
        [this](S& f) { f.setTerminalID("C 1", 5, block<bool, OptText>("terminal")); },
        [this](S& f) { f.sendApduByNFC("", 5, block<bool, OptText, qint64>("nfc apdu")); },
        [this](S& f) { f.cbc_mac_cn(16, 1, 0, "A1A", 5, block<OptText>("cbc")); },
        [this](S& f) {
            // 255 characters would fit a length byte, but the closing zero makes them 256.
            f.getPin(1, 1, 6, QString(255, 'p'), "", "", 5,
                     block<bool, const std::optional<TextDictionary>&>("pin"));
        },
        [this](S& f) {
            f.getPin(1, 1, 6, "PIN", "62X2", "", 5,
                     block<bool, const std::optional<TextDictionary>&>("pin"));
        },
        [this](S& f) {
            f.readBusinessCard("01", 1, "FF", "00", 65536, 5, block<bool, const QString&>("read"));
        },
        [this](S& f) {
            f.writeBusinessCard("01", 1, "00", "C1C", "FF", false, 5,
                                block<bool, const QString&>("write"));
        },
    };
    for (const Call& call : refused)
        call(facade);
    // The refusals are made back to back and answered later, so the test waits for as many lines
    // as there were calls. The frame count must not have moved meanwhile.
    ASSERT_TRUE(
        test::runUntil([&] { return periphery->seen().size() == int(std::size(refused)); }));
    settle();
    EXPECT_EQ(periphery->seen(), QStringList(qsizetype(std::size(refused)), "error 7"));
    EXPECT_EQ(sim.receivedCount(), before);
    EXPECT_TRUE(facade.isIdle());
}

TEST_F(PeripheryOperations, BlocksRunOnTheChosenQueueAndReadTheLatestBlock) {
    plugIn();
    SerialQueue queue("periphery.callbacks");
    // Written on the queue's thread and read here, hence atomic. It becomes true only if the call
    // succeeded and its block ran away from the main thread.
    std::atomic<bool> onQueue{false};
    facade.setQueue(&queue);
    facade.powerOffNFC(5, [&](bool ok) { onQueue = ok && !isMainThread(); });
    ASSERT_TRUE(test::runUntil([&] { return onQueue.load(); }));
    settle();
    // The queue is local to this test while the facade belongs to the fixture and outlives it, so
    // the facade must let go of it before the function returns.
    facade.setQueue(nullptr);

    // Reader result other than 0: the block's failure values.
    sim.setReply(0x16, 0xF0, "99", 8);
    // The reader's text "99" is dropped because its result is 8: the block gets false and "00".
    facade.getInputAmountWithSymbol("$", 12, 5, block<bool, const QString&>("amount"));
    ASSERT_TRUE(waitFor("amount 0 00"));
    sim.setReply(0x17, 0x30, hex("0C"));
    // Here the exchange itself succeeds with result 0. The data byte 0C instead of 0E makes the
    // answer false.
    facade.confirmAmount("1", 5, block<bool>("confirm"));
    ASSERT_TRUE(waitFor("confirm 0"));
    sim.setReply(0x10, 0x30, {}, 8);
    facade.getMagneticTrackPlaintext(5);
    ASSERT_TRUE(waitFor("trade 3"));
    settle();
    EXPECT_TRUE(periphery->allOnMain);
}

TEST_F(PeripheryOperations, AllFormsRunDirectlyInsideATrade) {
    plugIn();
    ASSERT_TRUE(facade.connect());
    // Together with the open link, this flag makes the _all form exchange at once. The queued path
    // would need a second link while the trade holds this one.
    facade.setIsTradeFlag(true);
    facade.cbc_mac_cn_all(16, 1, 0, "A1", 5, block<OptText>("direct"));
    // Exchanged on this thread, before the call returned.
    EXPECT_EQ(sim.receivedCount(), 1);
    ASSERT_TRUE(waitFor("direct 0102030405060708"));
    // With the link closed, the _all form goes through the queue and opens a link of its own. Only
    // the two MAC commands reach the reader in total; connecting and disconnecting send none.
    facade.disConnect();
    settle();
    facade.cbc_mac_all(16, 1, 0, "A", 5, block<OptText>("queued"));
    ASSERT_TRUE(waitFor("queued 0102030405060708"));
    settle();
    EXPECT_EQ(periphery->seen(),
              QStringList({"direct 0102030405060708", "queued 0102030405060708"}));
    EXPECT_EQ(sim.receivedCount(), 2);
}

TEST_F(PeripheryOperations, SynchronousCardServices) {
    plugIn();
    sim.setReply(0x16, 0x51, hex("9F2601AA"));
    sim.setReply(0x17, 0x63, {}, 1);
    sim.setReply(0x41, 0x80, {});
    // Seven fields behind their lengths, each ending in the status 9000, which is cut off:
    // 11229000 becomes "1122", a bare 9000 becomes "", and AABBCC9000 becomes "AABBCC".
    sim.setReply(0x17, 0x60,
                 hex("04 11229000 02 9000 03 339000 02 9000 02 9000 02 9000 05 AABBCC9000"));
    sim.setReply(0x17, 0x61, hex("01"));
    sim.setReply(0x17, 0x62, {});
    sim.setReply(0x17, 0x40, hex("CAFE"), 3);

    EXPECT_EQ(facade.getNFCBatchData(), (TextDictionary{{"tlv", "9F2601AA"}}));
    EXPECT_EQ(facade.getICCTag(2, 1, "9F26"), (TextDictionary{{"tlv", "9F2601AA"}}));
    EXPECT_EQ(facade.syncStartPowerWithVender(0x101, 2, 5), -1);
    // Returns 0 without asking the reader anything. That is why ten calls leave nine frames and
    // the QR code's frame directly follows the power command.
    EXPECT_EQ(facade.syncResetCard(1, 2, 3), 0);
    EXPECT_TRUE(facade.syncGenerateQRCode(QStringLiteral("qr¥"), "1", 5));
    const std::optional<TextDictionary> cpu = facade.syncReadZRCPUCard(5);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->value("userCardNO"), "1122");
    EXPECT_EQ(cpu->value("userCardType"), "");
    EXPECT_EQ(cpu->value("cardAreaAndcardDiv"), "33");
    EXPECT_EQ(cpu->value("randomEncrypt"), "AABBCC");
    // The reply is 01 with nothing behind it: success without data. That is an empty text, which
    // callers must keep apart from the missing value that stands for failure.
    EXPECT_EQ(facade.syncBuyGasInitializeGasV(255, "A1A2A3A4A5A6", 5), QString(""));
    EXPECT_TRUE(facade.syncBuyGasToWriteOrdersCPUResult(QString(22, '1'), QString(32, '2'),
                                                        QString(24, '3'), 5));
    // A read the card refused hands back nothing.
    EXPECT_FALSE(facade.syncReadBusinessCard("01", 1, "FF", "00", 2, 5));
    EXPECT_EQ(facade.syncWriteBusinessCard("01", 1, "00", "C1", "FF", false, 5), 0);
    settle();
    EXPECT_TRUE(facade.isIdle());

    const QList<QByteArray> got = sim.received();
    ASSERT_EQ(got.size(), 9);
    EXPECT_EQ(got[0].toHex(), command(0x16, 0x51, 20, hex("00 01 01 00 00")).toHex());
    EXPECT_EQ(got[1].toHex(), command(0x16, 0x51, 20, hex("00 02 01 01 9F26")).toHex());
    EXPECT_EQ(got[2].toHex(), command(0x17, 0x63, 5, hex("0000 01 02")).toHex());
    // 0004 counts the UTF-8 bytes of "qr¥", where the last character takes two. The second text
    // has a one-byte length, 01 31.
    EXPECT_EQ(got[3].toHex(), command(0x41, 0x80, 5, hex("0000 0004 7172C2A5 01 31")).toHex());
    EXPECT_EQ(got[4].toHex(), command(0x17, 0x60, 5, {}).toHex());
    EXPECT_EQ(got[5].toHex(), command(0x17, 0x61, 5, hex("0000 000000FF A1A2A3A4A5A6")).toHex());
    EXPECT_EQ(got[6].toHex(), command(0x17, 0x62, 5,
                                      hex("0000") + QByteArray::fromHex(QByteArray(22, '1')) +
                                          QByteArray::fromHex(QByteArray(32, '2')) +
                                          QByteArray::fromHex(QByteArray(24, '3')))
                                  .toHex());

    // Wrong lengths: nothing asked.
    EXPECT_TRUE(facade.getICCTag(1, 256, "9F26").isEmpty());
    EXPECT_TRUE(facade.getICCTag(1, 1, "9F2").isEmpty());
    // The hex text must have exactly twelve digits; eleven and thirteen are both refused before
    // anything is sent.
    EXPECT_FALSE(facade.syncBuyGasInitializeGasV(1, "A1A2A3A4A5A", 5));
    EXPECT_FALSE(facade.syncBuyGasInitializeGasV(1, "A1A2A3A4A5A6A", 5));
    EXPECT_FALSE(facade.syncBuyGasToWriteOrdersCPUResult(QString(20, '1'), QString(32, '2'),
                                                         QString(24, '3'), 5));
    // An empty reply lacks even the leading 01, so the result is missing. This command did go out,
    // which makes it the tenth frame.
    sim.setReply(0x17, 0x61, {});
    EXPECT_FALSE(facade.syncBuyGasInitializeGasV(1, "A1A2A3A4A5A6", 5));
    EXPECT_EQ(sim.receivedCount(), 10);
}

TEST_F(PeripheryOperations, BluetoothConfigurationPacket) {
    plugIn();
    facade.updateBluetoothConfig(7);
    ASSERT_TRUE(waitFor("workkey 0"));
    settle();
    const QList<QByteArray> got = sim.received();
    ASSERT_EQ(got.size(), 2);
    // Skips the nine header bytes and takes 130 bytes of data: two leading bytes and a block of
    // 128. The checks below cover it without gaps: 2 + 30 + 23 + 1 + 74 = 130.
    const QByteArray packet = got[0].mid(9, 130);
    EXPECT_EQ(packet.left(2), hex("0000"));
    EXPECT_EQ(packet.mid(2, 30).toHex(),
              "ffffffff0000002e000b0127fc0703300403020a02001e0127fc1a004f17");
    EXPECT_EQ(packet.mid(32, 23), QByteArray(23, '\0'));
    EXPECT_EQ(quint8(packet[55]), 0x6E);
    EXPECT_EQ(packet.mid(56), QByteArray(74, char(0xFF)));
    EXPECT_EQ(got[1].toHex(), command(0x40, 0x11, 7, hex("0000")).toHex());

    periphery->lines.clear();
    // A refused packet gives two lines, first the error and then the closing "workkey 1", so
    // waiting for the latter means both have been recorded.
    Sim::Cue refused;
    refused.replyId = 0x39;
    sim.pushCue(refused);
    facade.updateBluetoothConfig(7);
    ASSERT_TRUE(waitFor("workkey 1"));
    settle();
    EXPECT_EQ(periphery->seen(), QStringList({"error 14", "workkey 1"}));
}

TEST_F(PeripheryOperations, FirmwareArrivesInOrderAndTheLoaderReachesTheEnd) {
    zorv::sim::IPosFirmwareReceiver receiver;
    sim.setResponder(receiver.responder());
    sim.setRawReceiver(receiver.rawReceiver());
    plugIn();

    // The command path: 512 bytes in four parts, then the finish.
    QByteArray image(512, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    // A result other than 0 shows that the number in "workkey 1" is the one the reader gave at the
    // finish.
    receiver.setFinishResult(1);
    facade.udpateWorkKey(QString::fromLatin1(image.toHex()));
    ASSERT_TRUE(waitFor("workkey 1"));
    settle();
    EXPECT_EQ(receiver.image(), image);
    EXPECT_TRUE(receiver.offsetsInOrder());

    // The loader path: connect, three data packets, the finish, close.
    using R = zorv::sim::IPosFirmwareReceiver;
    // One record is a type byte, a two-byte length with the high byte first, and the data. An
    // empty record of type 0x03 is thus 03 00 00.
    const auto record = [](quint8 type, const QByteArray& data) {
        return QByteArray(1, char(type)) + char(data.size() >> 8) + char(data.size() & 0xFF) + data;
    };
    QByteArray loaded;
    QByteArray records = record(0x03, {});
    // Data packets are numbered from 0 and the finish takes the next number, 3. Each chunk has its
    // own letter, so a lost or swapped one changes the loaded image.
    for (quint16 part = 0; part < 3; ++part) {
        const QByteArray chunk(100, char('a' + part));
        loaded += chunk;
        records += record(0x11, R::loaderPacket(R::LoaderData, part, chunk));
    }
    records += record(0x12, R::loaderPacket(R::LoaderFinish, 3, {}));
    records += record(0x04, {});
    periphery->lines.clear();
    // 32 bytes stand in front of the first record. They are skipped, not sent: the receiver must
    // end up with just the three chunks.
    facade.updatePosFirmware(QByteArray(32, 'h') + records, "addr");
    ASSERT_TRUE(waitFor("upgrade 0"));
    settle();
    EXPECT_EQ(receiver.loaded(), loaded);
    EXPECT_EQ(facade.getUpdateProgress(), 100);

    // A packet out of order stops the load with 1; a refused finish with 2.
    const QByteArray skipping =
        record(0x03, {}) + record(0x11, R::loaderPacket(R::LoaderData, 9, "x"));
    // Packet 9 arrives where 0 is due, so the receiver refuses it and the load ends there.
    facade.updatePosFirmware(QByteArray(32, 'h') + skipping, "addr");
    ASSERT_TRUE(waitFor("upgrade 1"));
    settle();
    // From here on the receiver answers the finish with '#', which reaches the listener as
    // "upgrade 4". The file holds a finish record alone, numbered 0 because no data came before
    // it.
    receiver.setLoaderFinishCode('#');
    facade.updatePosFirmware(
        QByteArray(32, 'h') + record(0x12, R::loaderPacket(R::LoaderFinish, 0, {})), "addr");
    ASSERT_TRUE(waitFor("upgrade 4"));
    settle();
}

TEST_F(PeripheryOperations, ContactlessApduEndsItsOperation) {
    plugIn();
    facade.sendApduByNFC("00B2010C", 5, block<bool, OptText, qint64>("nfc apdu"));
    ASSERT_TRUE(waitFor("nfc apdu 1 9000 0"));
    // The answer is posted before the operation tears its link down.
    settle();
    // A second operation shows that the first one has really ended. Made while the link was still
    // being torn down, it could be taken for a call that interrupts it.
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    EXPECT_EQ(periphery->seen(), QStringList({"nfc apdu 1 9000 0", "id"}));
}

TEST(PeripheryReplies, ReadersOfReplyData) {
    // Yields eight digits, the low 32 bits of the number, so 4294967296, which is 2 to the power
    // of 32, wraps to zero.
    EXPECT_EQ(MPOSService::intToHex6(255), "000000ff");
    EXPECT_EQ(MPOSService::intToHex6(4294967296LL), "00000000");
    // Cuts off the last four digits, the status. A text shorter than that gives an empty string.
    EXPECT_EQ(MPOSService::subStateCode("AB129000"), "AB12");
    EXPECT_EQ(MPOSService::subStateCode("900"), "");
    // The first byte is the alignment: 40 for 2, 20 for 1 and 00 for a value such as 7. The text
    // follows with a closing zero, but an empty text gives no payload at all.
    EXPECT_EQ(MPOSService::displayPayload(2, "41"), "404100");
    EXPECT_EQ(MPOSService::displayPayload(1, "41"), "204100");
    EXPECT_EQ(MPOSService::displayPayload(7, "41"), "004100");
    EXPECT_EQ(MPOSService::displayPayload(2, ""), "");

    using R = ServiceReplies;
    EXPECT_TRUE(R::amountConfirmed(hex("0E")));
    // Only a reply of exactly one byte 0E confirms; 0E with a further byte does not.
    for (const char* other : {"0C", "", "0E00"})
        EXPECT_FALSE(R::amountConfirmed(hex(other))) << other;
    EXPECT_EQ(R::gasInitialisation(hex("01")), QString(""));
    EXPECT_EQ(R::gasInitialisation(hex("01A1B2")), QString("A1B2"));
    EXPECT_FALSE(R::gasInitialisation({}));

    // A field running past the data makes the reply unreadable.
    EXPECT_FALSE(R::pinEntry(hex("0000 0001 05 AABB")));
    // Three bytes end before the first length, which is the fifth byte.
    EXPECT_FALSE(R::pinEntry(hex("000000")));
    EXPECT_FALSE(R::magneticTracks(hex("02 03 4142")));
    EXPECT_FALSE(R::magneticTracks({}));
    // The type byte is reported in decimal, 0A as "10", while a track is read as characters, 41 as
    // "A".
    const auto tracks = R::magneticTracks(hex("0A 01 41 00 00"));
    ASSERT_TRUE(tracks);
    EXPECT_EQ(tracks->value("type"), "10");
    EXPECT_EQ(tracks->value("encTrack1"), "A");
    EXPECT_EQ(tracks->value("encTrack3"), "");
    EXPECT_FALSE(R::cpuCard(hex("02 9000 01")));
    // Empty fields are valid. The dictionary still has its seven keys, so a caller finds an empty
    // text for a field the card left out.
    const auto card = R::cpuCard(hex("02 9000 00 00 00 00 00 00"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->value("userCardNO"), "");
    EXPECT_EQ(card->size(), 7);
}
