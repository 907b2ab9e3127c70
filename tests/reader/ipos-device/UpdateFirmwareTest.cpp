/*
 * Checks the key, MAC and firmware commands against a simulated reader: the frames a call sends,
 * and the short answer the facade notes for the outcome. The fixture puts the transport on a clock
 * that can be skipped, so a silent reader costs no real waiting. setReply gives a standing answer
 * for a code and sub-code, and a queued Cue disturbs a single exchange. Frames add up within a
 * test, so running totals pick out the new ones. DES and the reply parsers are tested without a
 * reader, on fixed blocks and hand-made replies.
 */
#include "DeviceBytes.h"
#include "FakeFacade.h"

#include "reader/ipos-device/DES.h"
#include "reader/ipos-device/UpdateFirmware.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/SkippingClock.h"

#include <gtest/gtest.h>

#include <future>

using namespace zorv::ipos;
using namespace devicetest;
using Sim = zorv::sim::IPosReaderSim;

namespace {
// One command object against a simulated reader, with the reader's own time
// limits on a clock the test can skip.
class UpdateFirmwareTest : public ::testing::Test {
protected:
    UpdateFirmwareTest() {
        // The timing is set before the transport opens, so no exchange runs on other limits.
        transport.setTiming(IPosTiming::scaled(1000, &clock));
        transport.open();
    }
    QList<QByteArray> sent() {
        sim.sync();
        return sim.received();
    }
    static QByteArray command(quint8 code, quint8 sub, quint8 seconds, const QByteArray& data) {
        return Sim::frame(0x21, code, sub, seconds, data);
    }

    // The transport's timing points to this clock, so the clock is declared first and outlives it.
    // The same holds for the transport under sim and the facade under uf.
    zorv::test::SkippingClock clock;
    FakeFacade facade;
    VPosMemory transport;
    Sim sim{transport};
    UpdateFirmware uf{&facade};
};
} // namespace

TEST(DES, KnownAnswersComputedElsewhere) {
    struct Case {
        const char* key;
        const char* block;
        const char* expected;
    };
    // Values from an independent DES implementation.
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85e813540f0ab405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3fa40e8a984d4815"},
        {"FEDCBA9876543210", "0000000000000000", "a68cdca90c9021f9"},
        // Only the first 8 bytes of key and block count.
        {"133457799BBCDFF1FFFFFFFFFFFFFFFF", "0123456789ABCDEF77", "85e813540f0ab405"},
    };
    // Hex output is lower-case, and the expected values are written to match.
    for (const Case& c : cases) {
        const std::optional<QByteArray> out = DES::encrypt(hex(c.key), hex(c.block));
        ASSERT_TRUE(out) << c.key;
        EXPECT_EQ(out->toHex(), c.expected) << c.key;
    }
    // A key or a block of 7 bytes gives no value; short input is not padded.
    EXPECT_FALSE(DES::encrypt(hex("01020304050607"), hex("0000000000000000")));
    EXPECT_FALSE(DES::encrypt(hex("0102030405060708"), hex("00000000000000")));
    EXPECT_FALSE(DES::decrypt(hex("0102030405060708"), hex("85e813540f0ab405")));
}

TEST_F(UpdateFirmwareTest, SingleFrameCommandsOnTheWireAndTheirAnswers) {
    struct Case {
        const char* name;
        quint8 code;
        quint8 sub;
        std::function<void(UpdateFirmware&, Vpos&)> run;
        QByteArray replyData;
        quint8 result;
        QString expected;
    };
    const QByteArray data = hex("0011223344556677");
    // The listeners' numbers do not agree in sense: "workkey 0" is success, while "masterkey 1"
    // and "update 1" are. A result without a meaning of its own, such as 5 or 3, counts as
    // failure. Steps 1, 2 and 5 of the master key go out as sub-codes E0, E1 and E2. The reply FF
    // A1 has result 0 but announces 255 bytes with one present, so it is reported as failed.
    const Case cases[] = {
        {"mac", 0x11, 0x11, [&](auto& u, auto& p) { u.doCalculateMac(p, data, 7); },
         hex("A1A2A3A4"), 0, "mac A1A2A3A4"},
        {"single mac", 0x11, 0x10, [&](auto& u, auto& p) { u.doSingleMac(p, data, 7); },
         hex("B1B2"), 0, "mac B1B2"},
        {"double mac", 0x11, 0x12, [&](auto& u, auto& p) { u.doDoubleMac(p, data, 7); }, hex("C1"),
         0, "mac C1"},
        {"pin key", 0x11, 0x20, [&](auto& u, auto& p) { u.doPinKey_TDES(p, data, 7); },
         hex("D1D2D3D4D5D6D7D8"), 0, "tdes D1D2D3D4D5D6D7D8"},
        {"work key",
         0x10,
         0xF0,
         [&](auto& u, auto& p) { u.doUpdateFirmware_tmk_zz(p, data, 7); },
         {},
         0,
         "workkey 0"},
        {"work key refused",
         0x10,
         0xF0,
         [&](auto& u, auto& p) { u.doUpdateFirmware_tmk_zz(p, data, 7); },
         {},
         8,
         "workkey 1"},
        {"work key, unknown result",
         0x10,
         0xF0,
         [&](auto& u, auto& p) { u.doUpdateFirmware_tmk_zz(p, data, 7); },
         {},
         5,
         "workkey 1"},
        {"master key",
         0x10,
         0xE2,
         [&](auto& u, auto& p) { u.doSetMasterKey(p, data, 7); },
         {},
         0,
         "masterkey 1"},
        {"master key refused",
         0x10,
         0xE2,
         [&](auto& u, auto& p) { u.doSetMasterKey(p, data, 7); },
         {},
         8,
         "masterkey 0"},
        {"master key, unknown result",
         0x10,
         0xE2,
         [&](auto& u, auto& p) { u.doSetMasterKey(p, data, 7); },
         {},
         3,
         "masterkey 0"},
        {"rsa refused",
         0x16,
         0xD0,
         [&](auto& u, auto& p) { u.downloadRsaPublicKey(p, data, 7); },
         {},
         1,
         "rsa"},
        {"master key step 5",
         0x16,
         0xE2,
         [&](auto& u, auto& p) { u.doUpdateMasterKey_zorv(p, 5, data, 7); },
         {},
         0,
         "update 1"},
        {"master key step refused",
         0x16,
         0xE1,
         [&](auto& u, auto& p) { u.doUpdateMasterKey_zorv(p, 2, data, 7); },
         {},
         1,
         "update 0"},
        {"master key step whose lengths run past the reply", 0x16, 0xE0,
         [&](auto& u, auto& p) { u.doUpdateMasterKey_zorv(p, 1, data, 7); }, hex("FFA1"), 0,
         "update 0"},
        {"random master key",
         0x10,
         0xE3,
         [&](auto& u, auto& p) { u.doUpdateMasterKey_by_random(p, 2, data, 7); },
         {},
         0,
         "update 1"},
    };
    int frames = 0;
    for (const Case& c : cases) {
        sim.setReply(c.code, c.sub, c.replyData, c.result);
        // One facade serves the whole table, so its notes are cleared to leave one answer per
        // case.
        facade.calls.clear();
        c.run(uf, transport);
        const QList<QByteArray> got = sent();
        ASSERT_EQ(got.size(), ++frames) << c.name;
        EXPECT_EQ(got.last().toHex(), command(c.code, c.sub, 7, data).toHex()) << c.name;
        EXPECT_EQ(facade.seen(), QStringList{c.expected}) << c.name;
    }
    // The standing answer for 16 E2 is still the successful one set in the table, so the step can
    // be run again to look at its dictionary. Step 5 brings back no data, just its own number.
    facade.calls.clear();
    uf.doUpdateMasterKey_zorv(transport, 5, data, 7);
    EXPECT_EQ(facade.last, (TextDictionary{{"step", "5"}}));
}

TEST_F(UpdateFirmwareTest, WorkKeyThenTransferKey) {
    const QByteArray work = hex("0400112233");
    const QByteArray transfer = hex("02AABB");
    struct Case {
        quint8 workResult;
        quint8 transferResult;
        int frames;
        const char* expected;
    };
    // The transfer key is sent after the work key has been accepted: result 8 on the first stops
    // at one frame. Either way there is a single answer at the end, so a work key that went
    // through is not reported separately.
    const Case cases[] = {{0, 0, 2, "workkey 0"}, {0, 4, 2, "workkey 1"}, {8, 0, 1, "workkey 1"}};
    int total = 0;
    for (const Case& c : cases) {
        sim.setReply(0x10, 0xF0, {}, c.workResult);
        sim.setReply(0x10, 0xF1, {}, c.transferResult);
        facade.calls.clear();
        uf.doUpdateFirmware_tsk_zz(transport, work, transfer, 6);
        const QList<QByteArray> got = sent();
        ASSERT_EQ(got.size(), total + c.frames);
        EXPECT_EQ(got[total].toHex(), command(0x10, 0xF0, 6, work).toHex());
        if (c.frames == 2) {
            EXPECT_EQ(got[total + 1].toHex(), command(0x10, 0xF1, 6, transfer).toHex());
        }
        total += c.frames;
        EXPECT_EQ(facade.seen(), QStringList{c.expected});
    }
}

TEST_F(UpdateFirmwareTest, FailedReplyCheckEndsWithoutAnswerOfItsOwn) {
    const QByteArray data = hex("00112233");
    // This standing answer would give "mac AA", so an empty list below shows that the cues did
    // their work.
    sim.setReply(0x11, 0x11, hex("AA"));
    Sim::Cue silent;
    silent.silent = true;
    Sim::Cue badCheck;
    badCheck.corruptCheckByte = true;
    Sim::Cue error;
    error.replyId = 0x25;
    int frames = 0;
    for (const Sim::Cue& cue : {silent, badCheck, error}) {
        sim.pushCue(cue);
        // With a silent reader the call blocks until its time limit, so it runs on a second thread
        // while this one moves the clock. The condition handed over is that the command has
        // reached the reader.
        auto done = std::async(std::launch::async, [&] { uf.doCalculateMac(transport, data, 1); });
        if (cue.silent) {
            EXPECT_TRUE(
                zorv::test::runOut(clock, [&] { return sim.receivedCount() == frames + 1; }));
        }
        // The call has to finish before the next cue is queued; otherwise two exchanges would
        // overlap on one transport.
        done.get();
        ++frames;
    }
    // The failed check is counted once for each cue, and the command adds no answer of its own.
    EXPECT_EQ(facade.checks, 3);
    EXPECT_TRUE(facade.seen().isEmpty());
}

TEST_F(UpdateFirmwareTest, CbcMacParts) {
    struct Case {
        int bytes;
        QList<QByteArray> headers; // flags and length of each part
    };
    // The fifth header byte is 01 on the last part and 00 before it. Exactly 320 bytes still fit
    // one part. With 321, the second part holds the 8 chained bytes and 1 of data, so its length
    // is 9. With 648 the parts are 320, 8 + 320 = 328 (0x148) and 8 + 8 = 16 (0x10).
    const Case cases[] = {
        {320, {hex("0000100201 0140")}},
        {321, {hex("0000100200 0140"), hex("0000100201 0009")}},
        // The length counts the chained value too.
        {648, {hex("0000100200 0140"), hex("0000100200 0148"), hex("0000100201 0010")}},
    };
    // The answer is longer than the chained value on purpose: its first 8 bytes go into the next
    // part, while the listener gets all 10.
    sim.setReply(0x11, 0x13, hex("0102030405060708AABB"));
    int total = 0;
    for (const Case& c : cases) {
        QByteArray data;
        for (int i = 0; i < c.bytes; ++i)
            data.append(char(i * 7));
        facade.calls.clear();
        uf.ufDoCbcMac(transport, 0x10, 0x02, 9, QString::fromLatin1(data.toHex()), 4);
        const QList<QByteArray> got = sent().mid(total);
        total += got.size();
        ASSERT_EQ(got.size(), c.headers.size()) << c.bytes;
        qsizetype offset = 0;
        for (int i = 0; i < got.size(); ++i) {
            const bool last = i == got.size() - 1;
            const QByteArray chained = i == 0 ? QByteArray() : hex("0102030405060708");
            // This counts data bytes alone; the chained value is extra and must not move the
            // offset.
            const qsizetype take = last ? c.bytes - offset : 320;
            const QByteArray payload = c.headers[i] + chained + data.mid(offset, take);
            EXPECT_EQ(got[i].toHex(), command(0x11, 0x13, 4, payload).toHex()) << c.bytes << i;
            offset += take;
        }
        EXPECT_EQ(facade.seen(), QStringList{"cbc 0102030405060708AABB"});
    }

    // A refused part is still answered, with "none" in place of a MAC.
    sim.setReply(0x11, 0x13, {}, 1);
    facade.calls.clear();
    uf.ufDoCbcMac(transport, 0x10, 0x02, 0, "0011", 4);
    EXPECT_EQ(facade.seen(), QStringList{"cbc none"});

    facade.calls.clear();
    // Hex with a space in it is refused before anything is sent. The one frame beyond the total
    // belongs to the refused call just above.
    uf.ufDoCbcMac(transport, 0x10, 0x02, 0, "00 11", 4);
    EXPECT_EQ(facade.seen(), QStringList{"error 7"});
    EXPECT_EQ(sent().size(), total + 1);
}

TEST_F(UpdateFirmwareTest, FirmwareInParts) {
    // The bytes count up from 0 to 255, so the two halves differ and a repeated or swapped part
    // would be noticed.
    QByteArray image(256, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i);
    sim.setReply(0x40, 0x00, {});
    sim.setReply(0x40, 0x10, {});
    uf.doUpdateFrimware(transport, image);
    const QList<QByteArray> got = sent();
    ASSERT_EQ(got.size(), 3);
    // Parts hold 128 bytes. The second starts at byte 128 and carries 0008, so the number in front
    // is neither a byte offset nor a count of parts.
    EXPECT_EQ(got[0].toHex(), command(0x40, 0x00, 10, hex("0000") + image.left(128)).toHex());
    EXPECT_EQ(got[1].toHex(), command(0x40, 0x00, 10, hex("0008") + image.mid(128)).toHex());
    // The closing command has no data and a limit of 180 seconds, against 10 for a part.
    EXPECT_EQ(got[2].toHex(), command(0x40, 0x10, 180, {}).toHex());
    EXPECT_EQ(facade.seen(), QStringList{"workkey 0"});

    facade.calls.clear();
    // 384 bytes would make three whole parts and are still refused here, although
    // doSendPublicPacket starts sending that size in a later test. The size is checked up front,
    // so no frame goes out for these inputs.
    for (const QByteArray& bad : {QByteArray(384, 'x'), QByteArray()})
        uf.doUpdateFrimware(transport, bad);
    EXPECT_FALSE(uf.doSendPublicPacket(transport, QByteArray(200, 'x')));
    EXPECT_EQ(facade.seen(), QStringList({"error 7", "error 7", "error 7"}));
    EXPECT_EQ(sent().size(), 3);
}

TEST_F(UpdateFirmwareTest, FinishAndUnpackResults) {
    struct Case {
        quint8 result;
        const char* expected;
    };
    // The reader's 3 and 4 are the listener's 2 and 3; a result it has no
    // word for is still one answer.
    const Case cases[] = {{0, "workkey 0"}, {1, "workkey 1"}, {3, "workkey 2"},
                          {4, "workkey 3"}, {2, "workkey 1"}, {9, "workkey 1"}};
    sim.setReply(0x40, 0x00, {});
    for (const Case& c : cases) {
        sim.setReply(0x40, 0x10, {}, c.result);
        sim.setReply(0x40, 0x11, {}, c.result);
        facade.calls.clear();
        uf.doUpdateFrimware(transport, QByteArray(256, 'f'));
        EXPECT_TRUE(uf.doUnPublicPacket(transport, "0A0B", 3));
        // Finishing the firmware and unpacking the packet translate the result in the same way, so
        // the same text is expected twice.
        EXPECT_EQ(facade.seen(), QStringList({c.expected, c.expected})) << c.result;
    }
    EXPECT_EQ(sent().last().toHex(), command(0x40, 0x11, 3, hex("0A0B")).toHex());
}

TEST_F(UpdateFirmwareTest, PublicPacketStopsAtARefusedPart) {
    sim.setReply(0x40, 0x00, {});
    // Two parts of 128 bytes and no closing command: sending a public packet ends with its last
    // part and tells the facade nothing.
    EXPECT_TRUE(uf.doSendPublicPacket(transport, QByteArray(256, 'p')));
    EXPECT_EQ(sent().size(), 2);
    Sim::Cue error;
    error.replyId = 0x25;
    // The cue hits the first of the three parts of the next call. The other two stay unsent, which
    // brings the total from 2 to 3.
    sim.pushCue(error);
    EXPECT_FALSE(uf.doSendPublicPacket(transport, QByteArray(384, 'p')));
    EXPECT_EQ(sent().size(), 3);
    EXPECT_TRUE(facade.seen().isEmpty());
}

TEST(UpdateFirmwareReplies, Dictionaries) {
    // Step 1 reads two values with a length byte each, step 2 reads one, and step 3 leaves its
    // data unread.
    EXPECT_EQ(UpdateFirmware::parseMasterKeyStep(reply(hex("03A1A2A3 02B1B2")), 1),
              (TextDictionary{{"step", "1"}, {"RN1", "A1A2A3"}, {"POSID", "B1B2"}}));
    EXPECT_EQ(UpdateFirmware::parseMasterKeyStep(reply(hex("02C1C2")), 2),
              (TextDictionary{{"step", "2"}, {"RN2", "C1C2"}}));
    EXPECT_EQ(UpdateFirmware::parseMasterKeyStep(reply(hex("02C1C2")), 3),
              (TextDictionary{{"step", "3"}}));
    // The random number is the first 16 bytes; the 77 behind them is dropped. In step 2 the entry
    // stays but is empty, even with the same data.
    const QByteArray random = hex("00112233445566778899AABBCCDDEEFF 77");
    EXPECT_EQ(UpdateFirmware::parseRandomStep(reply(random), 1),
              (TextDictionary{{"step", "1"}, {"random", "00112233445566778899AABBCCDDEEFF"}}));
    EXPECT_EQ(UpdateFirmware::parseRandomStep(reply(random), 2),
              (TextDictionary{{"step", "2"}, {"random", ""}}));
    // Two bytes are skipped, then the key has a two-byte length and the check value a one-byte
    // length.
    EXPECT_EQ(UpdateFirmware::parseRsaPublicKey(reply(hex("FFFF 0003 D1D2D3 02E1E2"))),
              (TextDictionary{{"randomKey", "D1D2D3"}, {"randomKeyCheckValue", "E1E2"}}));
    // A length of zero is valid and gives an empty string; refusal is kept for lengths the data
    // cannot fill.
    EXPECT_EQ(UpdateFirmware::parseRsaPublicKey(reply(hex("FFFF 0000 00"))),
              (TextDictionary{{"randomKey", ""}, {"randomKeyCheckValue", ""}}));
}

// A length that announces more than the reply holds would be read as zeros.
TEST(UpdateFirmwareReplies, LengthsRunningPastTheDataRefuseTheReply) {
    // The cases break off at each point of the layout: before a length, within the first value,
    // between the two values and within the second. 01 A1 is complete as a first value but lacks
    // the length of the second.
    const std::pair<qint64, const char*> masterKeySteps[] = {
        {1, ""}, {1, "FF"}, {1, "02A1"}, {1, "01A1"}, {1, "01A1 03B1B2"}, {2, ""}, {2, "03C1C2"},
    };
    for (const auto& [step, data] : masterKeySteps)
        EXPECT_FALSE(UpdateFirmware::parseMasterKeyStep(reply(hex(data)), step))
            << step << " " << data;
    // The first key ends before its length. The third holds its 3 bytes but no length for the
    // check value, and the last announces 3 bytes there with 2 present.
    const char* rsaKeys[] = {
        "FFFF",
        "FFFF FFFF D1D2D3D4D5D6D7D8D9DA", // 14 bytes announcing 65,535
        "FFFF 0003 D1D2D3",
        "FFFF 0003 D1D2D3 03E1E2",
    };
    for (const char* data : rsaKeys)
        EXPECT_FALSE(UpdateFirmware::parseRsaPublicKey(reply(hex(data)))) << data;
}
