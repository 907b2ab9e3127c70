/*
 * Runs the chip, contactless and signature commands through a VPosMemory transport against a
 * simulated reader, and compares the exact frames sent with the calls made on the listener. A test
 * queues the reader's answers first, runs the command, and then looks at both records. The
 * simulator's record grows over a whole test, so the tables count past the frames of earlier
 * cases, while the listener's is cleared for each case. The last test leaves the commands aside
 * and runs two exchanges on one transport at once.
 */
#include "DeviceBytes.h"
#include "FakeFacade.h"

#include "reader/ipos-device/IccApdu.h"
#include "reader/ipos-device/NFC.h"
#include "reader/ipos-device/Signature.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zorv;
using namespace zorv::ipos;
using namespace devicetest;
using Sim = zorv::sim::IPosReaderSim;

namespace {
const QString Header = QStringLiteral("00112233445566");

// The chip, contactless and signature commands against a simulated reader,
// with the reader's own time limits: the reader runs on a thread of its own,
// which a loaded machine may run late.
class ChipCommands : public ::testing::Test {
protected:
    // Gives the commands used here an empty default reply. A cue pushed later shapes a single
    // answer.
    ChipCommands() {
        transport.open();
        for (const auto& [code, sub] : {std::pair{0x16, 0x60},
                                        {0x16, 0x80},
                                        {0x16, 0x70},
                                        {0x16, 0xC0},
                                        {0x17, 0x00},
                                        {0x17, 0x20},
                                        {0x17, 0x10},
                                        {0x41, 0x40}})
            sim.setReply(quint8(code), quint8(sub), {});
    }
    // Returns all frames since the test began, so callers must skip those they have already seen.
    // sync comes first because the simulator may lag behind the caller.
    QList<QByteArray> sent() {
        sim.sync();
        return sim.received();
    }
    static QByteArray command(quint8 code, quint8 sub, quint8 seconds, const QByteArray& data) {
        return Sim::frame(0x21, code, sub, seconds, data);
    }
    // Batch data is the type byte, the seven header bytes, 0x80 and then the part that depends on
    // the type.
    static QByteArray batchFrame(const char* type, const QByteArray& rest) {
        return command(0x16, 0xC0, 10,
                       hex(type) + QByteArray::fromHex(Header.toLatin1()) + hex("80") + rest);
    }
    // The next batch reply carries `data`.
    void answerBatch(const QByteArray& data) {
        Sim::Cue cue;
        cue.data = data;
        sim.pushCue(cue);
    }

    // The order matters: sim refers to transport and the command objects point at facade, so these
    // two are built first and destroyed last.
    FakeFacade facade;
    VPosMemory transport;
    Sim sim{transport};
    IccApdu icc{&facade};
    NFC nfc{&facade};
    Signature sig{&facade};
};
} // namespace

TEST_F(ChipCommands, SingleCommandsOnTheWireAndTheirAnswers) {
    const QByteArray ksn = hex("FFFF0102030405060708");
    // A status of 01, the ten bytes of ksn, a 07 that is reported last, then the length 3 and the
    // ATR.
    const QByteArray power = hex("01") + ksn + hex("07 03 3B6800");
    struct Case {
        const char* name;
        std::function<void()> run;
        QByteArray frame;
        QByteArray replyData;
        QString expected;
    };
    // After a failure the listener gets cleared values: empty texts from the chip commands, "none"
    // from powerOnNFC. An ATR that claims 9 bytes with 3 present counts as a failure too, even
    // though the status is 01. The signature time-out of 300 does not fit its byte, so 0xFF & 300
    // = 44 goes out.
    const Case cases[] = {
        {"chip power on", [&] { icc.powerOnIcc(transport); }, command(0x16, 0x60, 30, {}), power,
         "icc on 1 FFFF0102030405060708 3B6800 7"},
        {"chip stays off: empty texts", [&] { icc.powerOnIcc(transport); },
         command(0x16, 0x60, 30, {}), hex("00") + ksn + hex("07 03 3B6800"), "icc on 0   0"},
        {"ATR longer than the reply", [&] { icc.powerOnIcc(transport); },
         command(0x16, 0x60, 30, {}), hex("01") + ksn + hex("07 09 3B6800"), "icc on 0   0"},
        {"chip power off",
         [&] { icc.powerOffIcc(transport); },
         command(0x16, 0x80, 20, {}),
         {},
         "icc off 1"},
        {"APDU", [&] { icc.sendApdu(transport, "00A4040007"); },
         command(0x16, 0x70, 30, hex("00A4040007")), hex("01 04 02 9000"), "apdu 1 9000 4"},
        {"APDU refused by the card reader", [&] { icc.sendApdu(transport, "00B2"); },
         command(0x16, 0x70, 30, hex("00B2")), hex("00 04 02 9000"), "apdu 0  0"},
        {"contactless power on", [&] { nfc.powerOnNFC(transport, 7); }, command(0x17, 0x00, 7, {}),
         power, "nfc on 1 FFFF0102030405060708 3B6800 7"},
        {"contactless stays off: none", [&] { nfc.powerOnNFC(transport, 7); },
         command(0x17, 0x00, 7, {}), hex("00"), "nfc on 0 none none 0"},
        {"contactless power off",
         [&] { nfc.powerOffNFC(transport, 4); },
         command(0x17, 0x20, 4, {}),
         {},
         "nfc off 1"},
        {"contactless APDU", [&] { nfc.sendApdu(transport, "00B2010C", 6); },
         command(0x17, 0x10, 6, hex("00B2010C")), hex("01 00 03 AB9000"), "nfc apdu 1 AB9000 0"},
        {"signature bytes unchanged", [&] { sig.doSignature(transport); },
         command(0x41, 0x40, 0xFF & 300, {}), hex("00FF10"), "signature 00FF10"},
    };
    int total = 0;
    for (const Case& c : cases) {
        facade.calls.clear();
        // Pushed even when there is no reply data, so that a run uses up one cue and none is left
        // for the next case.
        answerBatch(c.replyData);
        c.run();
        EXPECT_EQ(facade.seen(), QStringList{c.expected}) << c.name;
        const QList<QByteArray> got = sent().mid(total);
        total += got.size();
        ASSERT_EQ(got.size(), 1) << c.name;
        EXPECT_EQ(got[0].toHex(), c.frame.toHex()) << c.name;
    }

    facade.calls.clear();
    // A space or an empty text is refused with error 7 before anything is sent. hex() in these
    // tests is more lenient and skips spaces.
    icc.sendApdu(transport, "00A4 04");
    nfc.sendApdu(transport, "", 5);
    EXPECT_EQ(facade.seen(), QStringList({"error 7", "error 7"}));
    EXPECT_EQ(sent().size(), total);
}

TEST_F(ChipCommands, BatchEntriesAreWrappedForTheCard) {
    QByteArray eight = hex("0102030405060708");
    QByteArray long240(240, '\0');
    for (int i = 0; i < long240.size(); ++i)
        long240[i] = char(i);
    // Type 15 puts eight zero bytes before the data: 8 + 240 = 248, sent as chunks of 128 and 120.
    const QByteArray padded240 = QByteArray(8, '\0') + long240;
    // p1 is 05 for a first chunk, even if no other follows, and 01 for the last of two.
    const auto chunk = [](quint8 p1, const QByteArray& bytes) {
        return hex("80FA") + char(p1) + hex("00") + char(bytes.size()) + bytes;
    };
    answerBatch(hex("6F10 9000"));
    answerBatch(hex("AABB 9000"));
    answerBatch(hex("C1C2C3C4C5C6C7C8 9000"));
    // The first chunk of entry 4 is answered by a bare status and its value comes with the second,
    // so four entries take five replies.
    answerBatch(hex("9000"));
    answerBatch(hex("D1D2D3D4D5D6D7D8 9000"));
    icc.DoVIPOSBatchSendApdu(transport,
                             {{1, {"FE", Header, "00A40400"}},
                              {2, {"13", Header, "0102030405060708"}},
                              {3, {"15", Header, "0102030405060708"}},
                              {4, {"15", Header, QString::fromLatin1(long240.toHex())}}});
    EXPECT_EQ(facade.seen(), QStringList{"batch"});
    // FE returns the whole reply with its status, 13 drops the status, and 15 keeps the first four
    // of the eight bytes in the final reply.
    const TextDictionary expected = {
        {"1", "6F109000"}, {"2", "AABB"}, {"3", "C1C2C3C4"}, {"4", "D1D2D3D4"}};
    EXPECT_EQ(facade.last, expected);
    const QList<QByteArray> got = sent();
    ASSERT_EQ(got.size(), 5);
    EXPECT_EQ(got[0].toHex(), batchFrame("FE", hex("00A40400")).toHex());
    EXPECT_EQ(got[1].toHex(), batchFrame("13", hex("80FA0000 08") + eight).toHex());
    EXPECT_EQ(got[2].toHex(), batchFrame("15", chunk(0x05, QByteArray(8, '\0') + eight)).toHex());
    EXPECT_EQ(got[3].toHex(), batchFrame("15", chunk(0x05, padded240.left(128))).toHex());
    EXPECT_EQ(got[4].toHex(), batchFrame("15", chunk(0x01, padded240.mid(128))).toHex());
}

// A malformed entry ends the batch with error 7, and results already collected are not reported. A
// refusal by the card differs: error 17 is followed by the batch call, which holds the earlier
// results and the refused reply with its status.
TEST_F(ChipCommands, BatchFailuresStopAndReportOnce) {
    struct Case {
        const char* name;
        ApduBatch batch;
        QList<QByteArray> replies;
        QStringList expected;
        TextDictionary results;
        int frames;
    };
    // Entries must be numbered from 1 without a gap, so 1 and 3 stop after one frame. 512 digits
    // are 256 bytes, one more than a length byte can hold. A case lists as many replies as it
    // expects frames, since a spare one would answer the next case.
    const Case cases[] = {
        {"type 13 with 12 bytes",
         {{1, {"13", Header, "010203040506070809101112"}}},
         {},
         {"error 7"},
         {},
         0},
        {"unknown type", {{1, {"16", Header, "0102030405060708"}}}, {}, {"error 7"}, {}, 0},
        {"header of 6 bytes", {{1, {"FE", "001122334455", "00"}}}, {}, {"error 7"}, {}, 0},
        {"odd data", {{1, {"FE", Header, "001"}}}, {}, {"error 7"}, {}, 0},
        {"two texts", {{1, {"FE", Header}}}, {}, {"error 7"}, {}, 0},
        {"entry 2 missing",
         {{1, {"FE", Header, "00"}}, {3, {"FE", Header, "00"}}},
         {hex("9000")},
         {"error 7"},
         {},
         1},
        {"Lc past one byte",
         {{1, {"14", Header, QString(512, QLatin1Char('0'))}}},
         {},
         {"error 7"},
         {},
         0},
        {"card refuses entry 2",
         {{1, {"13", Header, "0102030405060708"}}, {2, {"14", Header, "0102030405060708"}}},
         {hex("AA 9000"), hex("BB 6985")},
         {"error 17", "batch"},
         {{"1", "AA"}, {"2", "BB6985"}},
         2},
        {"final 15 reply not 8 bytes",
         {{1, {"15", Header, "0102030405060708"}}},
         {hex("C1C2C3C4 9000")},
         {"error 7"},
         {},
         1},
        {"empty batch", {}, {}, {"batch"}, {}, 0},
    };
    int total = 0;
    for (const Case& c : cases) {
        facade.calls.clear();
        // Without this, a case that makes no batch call would be compared with the results of an
        // earlier one.
        facade.last.clear();
        for (const QByteArray& r : c.replies)
            answerBatch(r);
        icc.DoVIPOSBatchSendApdu(transport, c.batch);
        EXPECT_EQ(facade.seen(), c.expected) << c.name;
        EXPECT_EQ(facade.last, c.results) << c.name;
        const int now = int(sent().size());
        EXPECT_EQ(now - total, c.frames) << c.name;
        total = now;
    }

    // A reply the check refuses ends the batch without a word of its own.
    facade.calls.clear();
    Sim::Cue corrupt;
    corrupt.corruptCheckByte = true;
    sim.pushCue(corrupt);
    icc.DoVIPOSBatchSendApdu(transport, {{1, {"FE", Header, "00"}}});
    EXPECT_TRUE(facade.seen().isEmpty());
}

TEST_F(ChipCommands, DirectBatchReturnsResultsOrNothing) {
    answerBatch(hex("AA 9000"));
    EXPECT_EQ(icc.synDoVIPOSBatchSendApdu(transport, {{1, {"13", Header, "0102030405060708"}}}),
              (TextDictionary{{"1", "AA"}}));
    // Here a refusal by the card discards the results, while DoVIPOSBatchSendApdu hands them over.
    answerBatch(hex("AA 6985"));
    EXPECT_TRUE(icc.synDoVIPOSBatchSendApdu(transport, {{1, {"13", Header, "0102030405060708"}}})
                    .isEmpty());
    EXPECT_TRUE(icc.synDoVIPOSBatchSendApdu(transport, {{1, {"99", Header, "00"}}}).isEmpty());
    // Nothing of its own reaches the listener.
    EXPECT_TRUE(facade.seen().isEmpty());
}

TEST_F(ChipCommands, ExchangesOnOneTransportNeverOverlap) {
    // The held answer keeps the first exchange in progress until release, however long the test
    // needs.
    Sim::Cue hold;
    hold.hold = true;
    sim.pushCue(hold);
    Reply first;
    // A time-out long enough for the held answer to be released first.
    std::thread running([&] { first = transport.exchange(CommandDownlink(0x16, 0x60, 250), 250); });
    // The first frame must be out before the second thread starts. Otherwise the second command
    // could win the transport and take the held cue.
    ASSERT_TRUE(test::runUntil([&] { return sim.receivedCount() == 1; }));
    Reply second;
    std::atomic<bool> secondDone{false};
    std::thread caller([&] {
        second = transport.exchange(CommandDownlink(0x16, 0x80, 20), 20);
        secondDone = true;
    });
    // The second command waits for the first to be answered.
    EXPECT_FALSE(test::runUntil([&] { return sim.receivedCount() > 1; }, 100));
    sim.release();
    // Both threads write their Reply through a reference, so they are joined before the replies
    // are read.
    running.join();
    caller.join();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->subCommandCode(), 0x60);
    EXPECT_EQ(second->subCommandCode(), 0x80);
    EXPECT_EQ(sim.receivedCount(), 2);
}
