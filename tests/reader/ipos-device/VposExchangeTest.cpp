/*
 * Tests the command and reply exchange over an in-memory transport, from single frames up to
 * firmware records. The fixture uses a simulated reader whose cues bend the next exchange, and a
 * clock that can be skipped when a time-out is wanted. The plain tests use a scripted peer
 * instead, which answers inside the phone's own write, so the bytes are there before the wait
 * begins. Beyond the reply itself, the tests check the state left in the transport, because the
 * next exchange starts from it.
 */
#include "DeviceBytes.h"
#include "FakeFacade.h"

#include "reader/ipos-device/GetPosInfo.h"
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosReaderSim.h"
#include "support/SkippingClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>

using namespace zorv;
using namespace zorv::ipos;
using namespace devicetest;
using Sim = zorv::sim::IPosReaderSim;

namespace {
// Answers each write at once, on the writer's own thread, from a script.
class ScriptedPeer : public VPosMemoryPeer {
public:
    explicit ScriptedPeer(VPosMemory& transport) : transport(transport) {
        transport.attach(this);
        // Opened after attaching, so there is a peer on the link when it comes up.
        transport.open();
    }
    ~ScriptedPeer() override { transport.detach(); }
    void onPhoneBytes(const QByteArray& bytes) override {
        written.push_back(bytes);
        // With the script used up a write gets no answer, which is how a test lets an exchange
        // time out.
        if (script.empty())
            return;
        const QByteArray answer = script.front();
        // The answer leaves the script before it is delivered, so a write made during delivery
        // would take the next one.
        script.pop_front();
        transport.deliver(answer);
    }
    VPosMemory& transport;
    std::deque<QByteArray> script;
    std::vector<QByteArray> written;
};

// A link to a simulated reader, with the reader's own time limits on a clock
// that a test which ends in a time-out skips.
class ExchangeTest : public ::testing::Test {
protected:
    // The members, sim included, are built before this body runs, so the reader exists when the
    // transport opens.
    ExchangeTest() {
        transport.setTiming(IPosTiming::scaled(1000, &clock));
        transport.setEsc(&facade);
        transport.open();
    }
    Reply identity() { return GetPosInfo(&facade).getPosId(transport, 5); }
    QList<QByteArray> framesWithId(quint8 id) {
        // Lets the reader catch up first; otherwise a frame still on its way would be missing from
        // the list.
        sim.sync();
        QList<QByteArray> out;
        for (const QByteArray& f : sim.received())
            if (quint8(f[3]) == id)
                out << f;
        return out;
    }

    // Declared first so that it outlives the transport, which keeps a pointer to it in its timing.
    // The reader comes last because it is built on the transport.
    test::SkippingClock clock;
    FakeFacade facade;
    VPosMemory transport;
    Sim sim{transport};
};
} // namespace

TEST_F(ExchangeTest, ReplyInPiecesIsTakenOnceTheLastPieceArrives) {
    Sim::Cue cue;
    cue.chunkSize = 3;
    sim.pushCue(cue);
    const Reply r = identity();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->commandID(), CmdId::Final);
    EXPECT_EQ(r->getBytes(0, r->length()), Sim::identityData(Sim::Identity()));
}

TEST_F(ExchangeTest, WaitRepliesAreAnsweredWithInquiresUntilTheFinalReply) {
    Sim::Cue cue;
    cue.waitReplies = 3;
    sim.pushCue(cue);
    const Reply r = identity();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->commandID(), CmdId::Final);
    const QList<QByteArray> inquires = framesWithId(CmdId::Inquire);
    // One inquire for each of the three wait replies; the final reply is not followed by another.
    ASSERT_EQ(inquires.size(), 3);
    for (const QByteArray& f : inquires)
        EXPECT_EQ(f.toHex(), QByteArray("4d00062200000f000066"));
}

TEST_F(ExchangeTest, PartsJoinIntoOneFinalReply) {
    sim.setReply(0x11, 0x30, "ABCDEFGHI", 0);
    Sim::Cue cue;
    cue.parts = 3;
    sim.pushCue(cue);
    const Reply r = GetPosInfo(&facade).getPosInfo(transport);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->commandID(), CmdId::Final);
    EXPECT_EQ(r->commandCode(), 0x11);
    EXPECT_EQ(r->subCommandCode(), 0x30);
    EXPECT_EQ(r->result(), 15);
    EXPECT_EQ(r->getBytes(0, r->length()), QByteArray("ABCDEFGHI"));
    EXPECT_TRUE(r->validCRC());
    const QList<QByteArray> nextParts = framesWithId(CmdId::Part);
    // The first part answers the command itself, so three parts need two requests for more.
    ASSERT_EQ(nextParts.size(), 2);
    for (const QByteArray& f : nextParts)
        EXPECT_EQ(f.toHex(), QByteArray("4d00063600000f000072"));
}

TEST_F(ExchangeTest, PartsLongerThanTheCollectionBufferFailTheExchange) {
    sim.setReply(0x11, 0x30, QByteArray(30000, 'x'), 0);
    Sim::Cue cue;
    cue.parts = 2;
    sim.pushCue(cue);
    // Both parts arrive intact; it is their joined length that ends the exchange without a reply.
    EXPECT_FALSE(GetPosInfo(&facade).getPosInfo(transport));
    // The transport is ready again for frames the reader starts by itself.
    EXPECT_TRUE(transport.isReceiver());
}

TEST_F(ExchangeTest, BadRepliesEndInNoReplyAndLeaveTheTransportClean) {
    struct Case {
        const char* name;
        Sim::Cue cue;
        int frames;    // the reader gets this many before it stops
        bool timesOut; // or its last answer ends the exchange
    };
    Sim::Cue corrupt;
    corrupt.corruptCheckByte = true;
    Sim::Cue truncated;
    truncated.truncateBy = 4;
    Sim::Cue silent;
    silent.silent = true;
    Sim::Cue waitThenSilence;
    waitThenSilence.waitReplies = 1;
    waitThenSilence.silent = true;
    const Case cases[] = {
        {"bad check byte", corrupt, 1, false},
        {"truncated", truncated, 1, true},
        {"silence", silent, 1, true},
        {"wait reply then silence", waitThenSilence, 2, true},
    };
    // A running total, because the reader's count is not reset between cases: 1, 2, 3 and then 5.
    int frames = 0;
    for (const Case& c : cases) {
        sim.pushCue(c.cue);
        // Runs on another thread because the exchange blocks until its reply or time-out, while
        // this thread has to move the clock.
        auto reply = std::async(std::launch::async, [&] { return identity(); });
        frames += c.frames;
        if (c.timesOut) {
            // Once the reader has sent all it will, nothing more can come.
            EXPECT_TRUE(test::runOut(clock, [&] {
                if (sim.receivedCount() < frames)
                    return false;
                sim.sync();
                return true;
            })) << c.name;
        }
        EXPECT_FALSE(reply.get()) << c.name;
        EXPECT_EQ(transport.CrcError(), false) << c.name << ": cleared at the end";
        EXPECT_TRUE(transport.isReceiver()) << c.name;
        // Leftover bytes would otherwise stand in front of the next reply.
        EXPECT_EQ(transport.bufferSize(), 0) << c.name;
    }
    // A good exchange after all of them.
    EXPECT_TRUE(identity());
}

TEST(Exchange, CrcErrorIsRaisedWhileTheReplyIsRefused) {
    VPosMemory transport;
    transport.setTiming(IPosTiming::scaled(10));
    ScriptedPeer peer(transport);
    QByteArray bad = Sim::frame(CmdId::Final, 0x10, 0, 0, "x");
    // Flips one bit of the check byte, the last in the frame, and leaves the rest intact.
    bad[bad.size() - 1] = char(bad[bad.size() - 1] ^ 1);
    peer.script.push_back(bad);
    transport.sendCommand(CommandDownlink(0x10, 0, 5));
    EXPECT_FALSE(transport.receiveCommand(5));
    // receiveCommand leaves the flag up for its caller, whereas after a whole exchange, as in the
    // test above, it is down again.
    EXPECT_TRUE(transport.CrcError());
}

TEST(Exchange, FramesWhoseLengthsDisagreeAreRefused) {
    VPosMemory transport;
    transport.setTiming(IPosTiming::scaled(10));
    ScriptedPeer peer(transport);
    // Frame length says 2 data bytes, data length says 3; check byte right.
    QByteArray f = hex("4D000824100000000341 42");
    f.append(char(0));
    // The check byte is the XOR of the bytes before it, here 0x71. With that right, the lengths
    // alone can cause the refusal: 8 is six header bytes and two of data, while three data bytes
    // would need 9.
    char x = 0;
    for (char b : f.left(f.size() - 1))
        x ^= b;
    f[f.size() - 1] = x;
    peer.script.push_back(f);
    transport.sendCommand(CommandDownlink(0x10, 0, 5));
    EXPECT_FALSE(transport.receiveCommand(5));
}

TEST(Exchange, AStrayByteBeforeTheFrameNeverCompletes) {
    VPosMemory transport;
    transport.setTiming(IPosTiming::scaled(10));
    ScriptedPeer peer(transport);
    // This transport expects the frame at the start of its buffer, unlike the audio one, which
    // skips noise before the start byte.
    peer.script.push_back(QByteArray(1, '\x00') + Sim::frame(CmdId::Final, 0x10, 0, 0, "x"));
    transport.sendCommand(CommandDownlink(0x10, 0, 5));
    EXPECT_FALSE(transport.receiveCommand(5));
    EXPECT_TRUE(transport.NeedQuit()) << "a time-out leaves NeedQuit set";
}

TEST(Exchange, AReplyThatArrivesBeforeTheWaitStartsIsKept) {
    VPosMemory transport;
    ScriptedPeer peer(transport);
    peer.script.push_back(Sim::frame(CmdId::Final, 0x10, 0, 0, "x"));
    // The reply is delivered during this call, so starting the wait must not empty the buffer.
    transport.sendCommand(CommandDownlink(0x10, 0, 5));
    const Reply r = transport.receiveCommandWaitResult(5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getByte(0), 'x');
}

TEST(Exchange, ConnectGivesUpAtTheLinkLimitOrOnQuit) {
    ManualClock clock;
    VPosMemory transport; // no reader attached: the link never comes up
    transport.setTiming(IPosTiming::scaled(1000, &clock));

    auto limited = std::async(std::launch::async, [&] { return transport.connect(); });
    // The clock may move only once connect is waiting on it. Advanced earlier, the time would pass
    // before the wait began and the limit would not be reached.
    ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() == 1; }));
    clock.advanceMs(IPosTiming().linkOpenMs);
    EXPECT_FALSE(limited.get());

    auto quit = std::async(std::launch::async, [&] { return transport.connect(); });
    ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() == 1; }));
    transport.setNeedQuit(true);
    // The quit must wake the waiting thread by itself, as nobody moves the clock this time.
    EXPECT_FALSE(quit.get());
    EXPECT_EQ(clock.nowMs(), IPosTiming().linkOpenMs) << "no time passed for the quit";
}

TEST(Exchange, ReaderInitiatedAmountEntryReachesTheFacade) {
    FakeFacade facade;
    VPosMemory transport;
    transport.setEsc(&facade);
    ScriptedPeer peer(transport);
    ASSERT_TRUE(transport.isReceiver());
    // Data: two bytes, mode 1, amount "1000", reader identifier AB CD.
    const QByteArray data = hex("0000") + hex("01") + hex("04") + "1000" + hex("02ABCD");
    transport.deliver(Sim::frame(0x24, 0x50, 0x00, 0, data));
    // No command was sent: a frame from the reader reaches the facade straight from deliver while
    // the transport is in receiver state.
    ASSERT_EQ(facade.calls.size(), 1);
    EXPECT_EQ(facade.calls[0], "comm 1 1000 ABCD");

    // A frame with a wrong check byte reports nothing.
    transport.setIsReceiver(true);
    QByteArray bad = Sim::frame(0x24, 0x50, 0x00, 0, data);
    // Changes the sub-command byte and keeps the old check byte, so the two no longer match. The
    // receiver state was set again first, so that the check byte is what stops the report.
    bad[5] = char(bad[5] ^ 1);
    transport.deliver(bad);
    EXPECT_EQ(facade.calls.size(), 1);
}

namespace {
// One type byte, a two-byte length and the data: record(0x05, "ab") is 05 00 02 61 62.
QByteArray record(quint8 type, const QByteArray& data) {
    return QByteArray(1, char(type)) + UtilPrefix::IntToHex(data.size()) + data;
}
// The records start after a 32-byte header, whose content does not matter to these tests.
QByteArray image(const QByteArray& records) {
    return QByteArray(32, 'H') + records;
}
// Twelve bytes in which the tests vary two: '$' at index 3 with 0 at index 6 means accepted.
QByteArray upgradeReply(char byte3, char byte6) {
    QByteArray r = "DP" + QByteArray(10, '\0');
    r[3] = byte3;
    r[6] = byte6;
    return r;
}
} // namespace

TEST(Upgrade, RecordInterpreterResults) {
    struct Case {
        const char* name;
        QByteArray records;
        std::vector<QByteArray> replies;
        int result;
    };
    // Running off the end of the records gives 0, and a stop record, a refused data record or a
    // broken image gives 1. In the broken image, 05 00 02 61 and 'x' form a whole record, and the
    // lone FF after it is too short for a type and length. A refused final record gives 3 for '
    // and 2 for the other code.
    const Case cases[] = {
        {"no stop record", record(0x05, "ab") + record(0x04, {}), {}, 0},
        {"stop record ends it", record(0x01, {}) + record(0x05, "ab"), {}, 1},
        {"record runs past the image",
         record(0x05, "ab").left(4) + QByteArray(1, 'x') + QByteArray(1, char(0xFF)),
         {},
         1},
        {"data record accepted", record(0x11, "chunk"), {upgradeReply('$', 0)}, 0},
        {"data record refused", record(0x11, "chunk"), {upgradeReply('$', 1)}, 1},
        {"final record refused with '", record(0x12, "end"), {upgradeReply('\'', 0)}, 3},
        {"final record refused otherwise", record(0x12, "end"), {upgradeReply('!', 0)}, 2},
        {"final record accepted", record(0x12, "end"), {upgradeReply('$', 0)}, 0},
    };
    for (const Case& c : cases) {
        VPosMemory transport;
        transport.setTiming(IPosTiming::scaled(10));
        ScriptedPeer peer(transport);
        for (const QByteArray& r : c.replies)
            peer.script.push_back(r);
        transport.setUpdateData(image(c.records));
        EXPECT_EQ(transport.updrader("00:11"), c.result) << c.name;
        EXPECT_FALSE(transport.isConnected()) << c.name << ": the link is closed after";
    }
}

TEST(Upgrade, ProgressCountsProcessedBytes) {
    VPosMemory transport;
    // Without an image there is no total to divide by, and progress is 0.
    EXPECT_EQ(transport.getUpgraderProgress(), 0);
    // 1,000 bytes: a 500-byte stop record, then 500 more.
    transport.setUpdateData(
        image(record(0x01, QByteArray(497, 'a')) + record(0x05, QByteArray(497, 'b'))));
    // Both records are 3 + 497 = 500 bytes. Processing ends after the first, and 500 of 1,000 is
    // 50 percent; the header is not counted.
    EXPECT_EQ(transport.UpgradeProcess(""), 1);
    EXPECT_EQ(transport.getUpgraderProgress(), 50);
}
