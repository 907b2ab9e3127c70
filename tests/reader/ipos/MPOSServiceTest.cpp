/*
 * Exercises the facade's general behaviour over an in-memory link to a simulated reader: identity
 * and information, waits, busy and missing readers, resets, reply codes, audio routes and firmware
 * upgrades. An operation is admitted only if a reader is present, sends a frame, has the reply
 * judged and ends in callbacks, which reach the main thread unless a queue is set. Tests therefore
 * wait for a line, settle, and only then compare. Where timing decides the result, a manual clock
 * replaces real time and the test moves it by hand. Some tests build a second facade that shares
 * the fixture's transport, which must be handed back afterwards.
 */
#include "FacadeFixture.h"

#include "platform/crypto/Des.h"
#include "reader/ipos-device/Packet.h"

#include <future>

TEST_F(FacadeTest, IdentityEndToEnd) {
    plugIn();
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();

    EXPECT_TRUE(listener->allOnMain);
    EXPECT_EQ(listener->seen(), QStringList({"id"}));
    const TextDictionary expected{{"psamId", "0102030405060708"},
                                  {"posId", "A1B2C3D4E5F60718"},
                                  {"merchantId", "MERCHANT0001"},
                                  {"vendorCode", "ZV"},
                                  {"deviceNumber", "DEV-42"},
                                  {"psamNo", "PSAM-7"},
                                  {"csn", "CAFE0001"},
                                  {"tmk0Status", "01"},
                                  {"tmk1Status", "00"},
                                  {"tmk2Status", "00"},
                                  {"tmk3Status", "00"},
                                  {"tmk4Status", "00"},
                                  {"isKeyboard", "true"}};
    // Compares the whole dictionary, so a surplus entry fails as much as a missing one.
    EXPECT_EQ(listener->last, expected);
    ASSERT_EQ(sim.received().size(), 1);
    // 4d starts the frame, 0006 counts the bytes after it up to the check byte, 21 is the command
    // id, 10 00 the code and sub-code, 05 the time-out in seconds and 0000 the data length. The
    // check byte is the XOR of the rest: 4d ^ 06 ^ 21 ^ 10 ^ 05 = 7f.
    EXPECT_EQ(sim.received()[0].toHex(), QByteArray("4d00062110000500007f"));
    EXPECT_TRUE(facade.isIdle());
    EXPECT_FALSE(transport.isConnected()) << "the link is closed after every operation";
}

// The reader asks for patience three times and then splits its reply in three. The facade answers
// these by itself, and the listener sees only the finished result.
TEST_F(FacadeTest, WaitRepliesAndPartsAreHandledBelowTheListener) {
    plugIn();
    Sim::Cue cue;
    cue.waitReplies = 3;
    cue.parts = 3;
    sim.pushCue(cue);
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    EXPECT_EQ(listener->seen(), QStringList({"id"}));
    EXPECT_EQ(listener->last.value("posId"), "A1B2C3D4E5F60718");
    QStringList kinds;
    // Nine bytes are the header of a frame; cutting there leaves out the check byte.
    for (const QByteArray& f : sim.received())
        kinds << f.left(9).toHex();
    const QString inquire = "4d00062200000f0000";
    const QString nextPart = "4d00063600000f0000";
    // One command, one inquiry for each of the three wait replies, and two requests for further
    // parts, since the first part comes without asking.
    EXPECT_EQ(kinds,
              QStringList({"4d0006211000050000", inquire, inquire, inquire, nextPart, nextPart}));
}

TEST_F(FacadeTest, InformationAndSleepTimeReachTheListener) {
    plugIn();
    facade.getMPosInfo();
    ASSERT_TRUE(waitFor("info"));
    settle();
    EXPECT_EQ(listener->last.value("batteryLevel"), "4000mV");
    facade.setPosSleepTime(300);
    ASSERT_TRUE(waitFor("sleep 1"));
    settle();
    // The data begins at offset 9, behind the header. 300 seconds is 0x012C, high byte first.
    EXPECT_EQ(sim.received().back().mid(9, 2), hex("012C"));
}

TEST_F(FacadeTest, NoReaderMeansNoReaderDetectedAndNothingQueued) {
    facade.getMPosId();
    ASSERT_TRUE(waitFor("no reader"));
    settle();
    // The refusal comes before the link is touched, so not even an attempt to open it may be
    // counted.
    EXPECT_EQ(transport.openCount(), 0);
    EXPECT_EQ(sim.receivedCount(), 0);
    EXPECT_TRUE(facade.isIdle());
}

TEST_F(FacadeTest, UnpluggedReaderIsReportedAndThenRefused) {
    plugIn();
    route.unplug();
    ASSERT_TRUE(waitFor("disconnected"));
    EXPECT_FALSE(facade.isPosExistFlag());
    facade.getMPosId();
    ASSERT_TRUE(waitFor("no reader"));
    settle();
    EXPECT_EQ(sim.receivedCount(), 0);
}

TEST_F(FacadeTest, BadRepliesEndInTheErrorCallbackNeverAHang) {
    struct Case {
        const char* name;
        Sim::Cue cue;
        const char* error;
        // Set for replies that never become complete, where the facade's own wait has to run out
        // before it can report.
        bool timesOut = false;
    };
    Sim::Cue corrupt;
    corrupt.corruptCheckByte = true;
    Sim::Cue truncated;
    // With three bytes missing the frame stays unfinished, so the facade goes on waiting for the
    // rest. This case ends like silence, by time-out, and not like a bad check byte.
    truncated.truncateBy = 3;
    Sim::Cue silent;
    silent.silent = true;
    Sim::Cue commandTimeout;
    commandTimeout.replyId = 0x25;
    Sim::Cue notAvailable;
    notAvailable.replyId = 0x35;
    const Case cases[] = {
        {"bad check byte", corrupt, "error 0"},
        {"truncated frame", truncated, "error 0", true},
        {"silence", silent, "error 0", true},
        {"reader's time-out", commandTimeout, "error 13"},
        {"command not available", notAvailable, "error 2"},
    };
    plugIn();
    for (const Case& c : cases) {
        listener->lines.clear();
        sim.pushCue(c.cue);
        // Counted before the call, so it names the total once this command has arrived, whatever
        // earlier cases have sent.
        const int frames = sim.receivedCount() + 1;
        facade.getMPosId();
        if (c.timesOut) {
            EXPECT_TRUE(runOutSilence(frames)) << c.name;
        }
        ASSERT_TRUE(waitFor(c.error))
            << c.name << ": " << listener->seen().join(", ").toStdString();
        settle();
        EXPECT_EQ(listener->seen(), QStringList({c.error})) << c.name;
        EXPECT_TRUE(facade.isIdle()) << c.name;
    }
}

TEST_F(FacadeTest, ASecondOperationEndsTheRunningOneAndIsRefused) {
    // On a manual clock the held operation cannot time out before the second
    // one arrives, however busy the machine is.
    ManualClock clock;
    // This facade takes over the fixture's transport and listener but runs on its own clock. It is
    // told directly that a reader is present, since it does not follow the audio route.
    MPOSService manual(IPosTiming::scaled(1000, &clock), &route);
    manual.setPosType(0);
    manual.setDelegate(listener);
    manual.setPosPresent(true);
    Sim::Cue hold;
    hold.hold = true;
    sim.pushCue(hold);
    manual.getMPosId();
    // Both conditions are needed: the command has arrived, and the operation has begun its wait on
    // the clock.
    ASSERT_TRUE(
        test::runUntil([&] { return sim.receivedCount() == 1 && clock.waiterCount() == 1; }));
    EXPECT_FALSE(manual.isIdle());

    manual.getMPosId(); // refused: ends the first and reports busy
    ASSERT_TRUE(waitFor("error 5"));
    // The exit command's own wait runs out on the clock.
    ASSERT_TRUE(test::runUntil([&] {
        // Time moves only while something waits on the clock, in steps of 100 ms, until state 2
        // shows that the reset is complete.
        if (clock.waiterCount() > 0)
            clock.advanceMs(100);
        return manual.rstState() == 2;
    }));
    sim.release(); // too late: the link it would answer on is gone
    // The fixture's settle looks at its own facade, so the state of this one has to be polled
    // here.
    ASSERT_TRUE(test::runUntil([&] { return manual.isIdle() && manual.discontState() != 1; }));
    sim.sync();
    test::drainEvents();
    EXPECT_FALSE(listener->has("id"));
    // The first operation ends through the busy error alone. It must report neither its late
    // answer nor a missing one.
    EXPECT_FALSE(listener->has("error 0"));
    const QList<QByteArray> frames = sim.received();
    ASSERT_EQ(frames.size(), 2);
    // Same layout as a command, with id 20 and no code: 4d ^ 06 ^ 20 ^ 05 = 6e.
    EXPECT_EQ(frames[1].toHex(), QByteArray("4d00062000000500006e")) << "the exit command";

    manual.getMPosId(); // admitted once the reader is free
    ASSERT_TRUE(waitFor("id"));
    facade.setPosType(0); // hand the transport back to the fixture's facade
}

TEST_F(FacadeTest, SilenceOnAManualClockTimesOutOnlyWhenTheClockSaysSo) {
    ManualClock clock;
    MPOSService manual(IPosTiming::scaled(1000, &clock), &route);
    manual.setPosType(0);
    manual.setDelegate(listener);
    manual.setPosPresent(true);
    Sim::Cue silent;
    silent.silent = true;
    sim.pushCue(silent);

    manual.getMPosId();
    // Advancing the clock before the wait has begun would spoil the count, so the waiter must be
    // registered first.
    ASSERT_TRUE(
        test::runUntil([&] { return sim.receivedCount() == 1 && clock.waiterCount() == 1; }));
    clock.advanceMs(6999); // 5 s of the command and 2 s of slack, less 1 ms
    test::drainEvents();
    EXPECT_FALSE(listener->has("error 0"));
    // The operation is still waiting at 6999 ms, which makes the single millisecond below the one
    // that ends it.
    EXPECT_EQ(clock.waiterCount(), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(waitFor("error 0"));
    facade.setPosType(0); // hand the transport back to the fixture's facade
}

TEST_F(FacadeTest, LinkThatNeverOpensReportsNoReader) {
    VPosMemory empty; // nothing attached
    // Type 1 is used so that the fixture's own transport stays registered under type 0.
    MPOSService::registerTransport(1, [&] { return &empty; });
    facade.setPosType(1);
    facade.setPosPresent(true);
    facade.getMPosId();
    // The attempt to open keeps waiting on the fixture's clock, which must run out before the
    // facade gives up.
    EXPECT_TRUE(test::runOut(clock));
    ASSERT_TRUE(waitFor("no reader"));
    EXPECT_TRUE(facade.isIdle());
    // A link that cannot be opened also clears the presence that was set by hand above.
    EXPECT_FALSE(facade.isPosExistFlag());
    // The registered function refers to a local variable, so it is removed before the test
    // returns.
    MPOSService::registerTransport(1, nullptr);
    facade.setPosType(0); // the local transport goes away first
}

TEST_F(FacadeTest, AResetDuringTheTeardownWaitGivesErrorFour) {
    ManualClock clock;
    MPOSService manual(IPosTiming::scaled(1000, &clock), &route);
    manual.setDelegate(listener);
    manual.setPosPresent(true);
    manual.setDiscontState(1);
    // The check blocks while the disconnect state is 1, so it runs on another thread and leaves
    // this one free to change the state.
    auto admitted = std::async(std::launch::async, [&] { return manual.isDisconnected(); });
    ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() == 1; }));
    // The clock is not advanced at all: the change of state itself ends the wait, and the check
    // then refuses with error 4.
    manual.setDiscontState(0);
    EXPECT_FALSE(admitted.get());
    ASSERT_TRUE(waitFor("error 4"));
}

TEST_F(FacadeTest, FreshStateAndWhatAnOperationLeavesBehind) {
    MPOSService fresh(IPosTiming::scaled(10), &route);
    EXPECT_TRUE(fresh.isIdle());
    EXPECT_FALSE(fresh.isPosExistFlag());
    EXPECT_TRUE(fresh.posDisplayAmountFlag());
    EXPECT_FALSE(fresh.posInputAmountFlag());
    EXPECT_EQ(fresh.do_trade_timeout(), 60);
    EXPECT_EQ(fresh.cardTmode(), 2);
    EXPECT_TRUE(fresh.automaticDisconnectFlag());
    EXPECT_EQ(fresh.getUpdateProgress(), -1) << "no transport chosen yet";
    EXPECT_EQ(fresh.m_extraString(), "");
    // An empty and a null QString compare equal, so the line above could not tell them apart.
    EXPECT_FALSE(fresh.m_extraString().isNull());

    plugIn();
    // Sets two kinds of values. The time, random string, extra string, transaction data and card
    // mode belong to one operation and return to their defaults after it, while the amount and
    // currency are kept for the next.
    facade.setTradeAmount("1000");
    facade.setCurrencyCode("392");
    facade.setTerminalTime("20261214120000");
    facade.setM_randomString("123");
    facade.setM_extraString("x");
    facade.setTransactionData("y");
    facade.setCardTradeMode(0);
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    EXPECT_EQ(facade.terminalTime(), "");
    EXPECT_EQ(facade.m_randomString(), "");
    EXPECT_EQ(facade.m_extraString(), "");
    EXPECT_EQ(facade.transactionData(), "");
    EXPECT_EQ(facade.cardTmode(), 2);
    EXPECT_EQ(facade.tradeAmount(), "1000");
    EXPECT_EQ(facade.currencyCode(), "392");
}

// The counterpart to the identity test: with the flag off, the callback still comes but the link
// is left open for further use.
TEST_F(FacadeTest, WithoutAutomaticDisconnectTheLinkStaysOpen) {
    plugIn();
    facade.setAutomaticDisconnectFlag(false);
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    EXPECT_TRUE(transport.isConnected());
    EXPECT_EQ(transport.closeCount(), 0);
}

TEST_F(FacadeTest, ReplyCheck) {
    struct Case {
        quint8 id;
        QByteArray data;
        bool outcome;
        QStringList callbacks;
    };
    // Judges reply ids without any traffic. The outcome says whether the operation may go on,
    // which is not the same as the absence of callbacks: 0x20 goes on although it reports error 3.
    // For 0x41 the first data byte picks the message, 01 giving 9, while 00 or no data gives 7.
    // 0x33 shows that the order of several callbacks counts as well, and 0x99 ends in the same
    // error 4 as 0x30.
    const Case cases[] = {
        {0x24, {}, true, {}},
        {0x41, {}, true, {"display 7"}},
        {0x41, hex("01"), true, {"display 9"}},
        {0x41, hex("00"), true, {"display 7"}},
        {0x42, {}, true, {"display 8"}},
        {0x43, {}, true, {}},
        {0x20, {}, true, {"error 3"}},
        {0x26, {}, false, {"result 7"}},
        {0x28, {}, false, {"display 5", "result 3"}},
        {0x29, {}, false, {"error 1"}},
        {0x33, hex("9F27"), false, {"display 5", "exception 9F27", "result 1"}},
        {0x34, hex("8A02"), false, {"exception 8A02", "result 2"}},
        {0x31, {}, false, {"trade 5"}},
        {0x40, {}, false, {"trade 6"}},
        {0x44, {}, false, {"result 10"}},
        {0x45, {}, false, {"result 6"}},
        {0x46, {}, false, {"result 4"}},
        {0x47, {}, false, {"result 12"}},
        {0x48, {}, false, {"result 13"}},
        {0x00, {}, false, {"error 2"}},
        {0x37, {}, false, {"error 15"}},
        {0x38, {}, false, {"error 16"}},
        {0x39, {}, false, {"error 14"}},
        {0x30, {}, false, {"error 4"}},
        {0x99, {}, false, {"error 4"}},
    };
    for (const Case& c : cases) {
        listener->lines.clear();
        // Starts the flag at the opposite of what is expected, so the check passes only if the
        // call really sets it.
        facade.setIsTradeFlag(!c.outcome);
        const CommandUplink reply(std::make_shared<const Packet>(
            Packet::fromBytes(Sim::frame(c.id, 0x10, 0, 0, c.data))));
        EXPECT_EQ(facade.checkCmdId(reply), c.outcome) << int(c.id);
        EXPECT_EQ(facade.isTradeFlag(), c.outcome) << int(c.id);
        // The check itself runs here and now, but its callbacks are posted to the main thread and
        // have to be let through first.
        test::drainEvents();
        EXPECT_EQ(listener->seen(), c.callbacks) << int(c.id);
    }
}

TEST_F(FacadeTest, MissingReplyIsErrorZeroUnlessAResetRunsOrNoReaderIsThere) {
    facade.setPosPresent(true);
    facade.setIsTradeFlag(true);
    EXPECT_FALSE(facade.checkCmdId(std::nullopt));
    EXPECT_FALSE(facade.isTradeFlag());
    facade.setRstState(1);
    EXPECT_FALSE(facade.checkCmdId(std::nullopt));
    facade.setRstState(0);
    facade.setPosPresent(false);
    EXPECT_FALSE(facade.checkCmdId(std::nullopt));
    test::drainEvents();
    // Three missing replies give one error. While a reset runs, or with no reader present, the
    // missing reply is expected and stays unreported.
    EXPECT_EQ(listener->seen(), QStringList({"error 0"}));
}

TEST_F(FacadeTest, CallbacksGoToTheMainThreadUntilAQueueIsSet) {
    MPOSService fresh(IPosTiming::scaled(10), &route);
    fresh.setDelegate(listener);
    // The main queue is not chosen at construction but with the first callback, as the check after
    // onError shows.
    EXPECT_FALSE(fresh.callbackQueueIsMain());
    fresh.onError(ErrorPrefix::InputInvalid);
    EXPECT_TRUE(fresh.callbackQueueIsMain());
    ASSERT_TRUE(waitFor("error 9"));
    EXPECT_TRUE(listener->allOnMain);

    SerialQueue queue("test.callbacks");
    fresh.setQueue(&queue);
    fresh.onError(ErrorPrefix::InputZeroValues);
    // An empty task on a serial queue returns only after the callback posted before it has run.
    queue.sync([] {});
    EXPECT_TRUE(listener->has("error 8"));
    EXPECT_FALSE(listener->allOnMain);
    // The queue is a local declared after the facade and is destroyed first, so the facade must
    // let go of it here.
    fresh.setQueue(nullptr);
}

TEST_F(FacadeTest, CallbacksWithoutAListenerOrOutOfRangeAreDropped) {
    struct OnlyErrors : MPOSServiceListener {
        void onError(ErrorPrefix e) override { errors << qint64(e); }
        QList<qint64> errors;
    };
    auto only = std::make_shared<OnlyErrors>();
    facade.setDelegate(only);
    facade.onMposIdResult({{"posId", "01"}});
    facade.onError(ErrorPrefix::DeviceBusy);
    // The listener would record a 41 if this ran. The number is outside the accepted range, so the
    // callback is dropped and only the busy error, 5, remains.
    facade.doDeldgateCallBack(
        41, [](MPOSService&, MPOSServiceListener& l) { l.onError(ErrorPrefix(41)); });
    test::drainEvents();
    EXPECT_EQ(only->errors, QList<qint64>({5}));

    MPOSService silent(IPosTiming::scaled(10), &route);
    silent.startAudio(); // posts no route change: there is no listener
    route.plug("Headset");
    test::drainEvents();
    EXPECT_FALSE(silent.isPosExistFlag()) << "route changes are not processed without a listener";
}

TEST_F(FacadeTest, AudioRoute) {
    // Starting twice must not register twice, or route changes would be handled two times over.
    facade.startAudio();
    facade.startAudio();
    EXPECT_EQ(route.listenerCount(), 1);
    ASSERT_TRUE(waitFor("no reader")) << "the route at start has no headset";

    route.plug("Headphones");
    ASSERT_TRUE(waitFor("connected"));
    EXPECT_TRUE(facade.isPosExistFlag());
    // An output that is not a headset counts as unplugging, even though the route has not become
    // empty.
    route.plug("Speaker");
    ASSERT_TRUE(waitFor("disconnected"));
    EXPECT_FALSE(facade.isPosExistFlag());

    // The route is still the speaker here, so these calls go by the reason alone: 1 marks the
    // reader as present, 2 as gone, and 3 leaves the flag as it was.
    facade.audioRouteChangeListenerCallback2(1);
    EXPECT_TRUE(facade.isPosExistFlag());
    facade.audioRouteChangeListenerCallback2(3);
    EXPECT_TRUE(facade.isPosExistFlag());
    facade.audioRouteChangeListenerCallback2(2);
    EXPECT_FALSE(facade.isPosExistFlag());

    facade.stopAudio();
    EXPECT_EQ(route.listenerCount(), 0);
    EXPECT_FALSE(facade.isOpenAudio());
}

// No transport is registered for type 7. The facade keeps the one it has and remains the receiver
// of its events.
TEST_F(FacadeTest, PosTypeOutsideTheTableKeepsTheTransport) {
    facade.setPosType(7);
    EXPECT_EQ(facade.pos(), &transport);
    EXPECT_EQ(transport.esc(), &facade);
}

TEST_F(FacadeTest, ResetsAndExit) {
    EXPECT_TRUE(facade.resetPosStatus());
    EXPECT_EQ(transport.openCount(), 0) << "no reader: no traffic";

    plugIn();
    for (const auto& call : {std::function<bool()>([&] { return facade.exit(); }),
                             std::function<bool()>([&] { return facade.resetPosStatus(); })}) {
        // Both calls block until the wait after the exit command is over. They run on another
        // thread so that this one can move the clock.
        auto done = std::async(std::launch::async, call);
        EXPECT_TRUE(runOutTeardownWait());
        EXPECT_TRUE(done.get());
    }
    // Succeeds without sending anything: the two frames counted below come from the two calls in
    // the loop.
    EXPECT_TRUE(facade.resetPos());
    sim.sync();
    const QList<QByteArray> frames = sim.received();
    ASSERT_EQ(frames.size(), 2);
    for (const QByteArray& f : frames)
        EXPECT_EQ(quint8(f[3]), CmdId::Exit);
    EXPECT_TRUE(facade.isIdle());
}

namespace {
// A reader in firmware-upgrade mode: answers every write with one upgrade
// reply whose byte 3 is given.
class UpgradeReader : public VPosMemoryPeer {
public:
    explicit UpgradeReader(VPosMemory& transport) : transport(transport) {}
    void onPhoneBytes(const QByteArray&) override {
        QByteArray reply = "DP" + QByteArray(10, '\0');
        reply[3] = byte3;
        transport.deliver(reply);
    }
    VPosMemory& transport;
    char byte3 = '$';
};
} // namespace

TEST_F(FacadeTest, UpgradeOutcomesAreReportedThroughTheirTable) {
    struct Case {
        QByteArray records;
        char byte3;
        const char* reported;
    };
    // A record is a type byte, a 00, a one-byte length and the data, so type 05 with "ab" becomes
    // 05 00 02 61 62. The single length byte limits the data to 255 bytes.
    const auto record = [](quint8 type, const QByteArray& data) {
        return QByteArray(1, char(type)) + hex("00") + QByteArray(1, char(data.size())) + data;
    };
    const Case cases[] = {
        {record(0x05, "ab"), '$', "upgrade 0"},   // the image runs out
        {record(0x01, {}), '$', "upgrade 1"},     // a stop record
        {record(0x12, "end"), '!', "upgrade 4"},  // outcome 2
        {record(0x12, "end"), '\'', "upgrade 2"}, // outcome 3
    };
    plugIn();
    UpgradeReader reader(transport);
    // Takes the place of the simulator's link on the transport. It is a local object, so the link
    // is attached again before the test ends.
    transport.attach(&reader);
    for (const Case& c : cases) {
        listener->lines.clear();
        reader.byte3 = c.byte3;
        // The records follow a header of 32 bytes, whose content plays no part in these outcomes.
        transport.setUpdateData(QByteArray(32, 'H') + c.records);
        // The upgrade has to be admitted here before doMyBusiness is called to carry it out.
        ASSERT_TRUE(facade.onDoTrade2());
        facade.doMyBusiness(26);
        ASSERT_TRUE(waitFor(c.reported)) << c.reported;
        settle();
        EXPECT_EQ(listener->seen(), QStringList({c.reported}));
    }
    transport.attach(&simLink);
}

TEST_F(FacadeTest, DesKeyIsTakenOnlyFromWellFormedHex) {
    const QByteArray key = hex("0123456789ABCDEF");
    // Of the 32 digits only the first 16 are used, as the comparison with the 8-byte key shows.
    facade.setDesKey("0123456789ABCDEF0000000000000000");
    // The key cannot be read back, so it is seen through its effect: the MAC over no data equals
    // one zero block encrypted with that key.
    EXPECT_EQ(Packet::calMac({}, 0), desEncryptBlock(key, QByteArray(8, '\0')));
    facade.setDesKey("0123456789ABCDEG");
    facade.setDesKey("0123");
    ASSERT_TRUE(waitFor("error 7"));
    // The malformed and the short key were both refused, and the earlier key is still in force.
    EXPECT_EQ(Packet::calMac({}, 0), desEncryptBlock(key, QByteArray(8, '\0')));
    // The key belongs to the Packet class and not to one facade, so it would otherwise carry over
    // into later tests.
    Packet::setDesKey(QByteArray(8, '\0'));
}
