/*
 * Drives the controller with simulated readers and checks what its handlers hear as readers
 * arrive, talk, blink, leave and replace one another. Raw bytes go from a simulator over its link
 * to the controller, which cuts them into frames and passes on messages; what the controller
 * writes is read back from the simulator's received list. Plugging in and detaching take effect
 * within the call, while bytes need the event loop. Tests therefore wait with runUntil, and call
 * drainEvents before asserting that nothing more came. Tests that loop over cases call reset() at
 * the top of each pass, because the controller is shared.
 */
#include "ControllerFixture.h"

#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"

using namespace zorv;
using namespace zorv::test;
using Sim = sim::Mp200Simulator;

namespace {
// Wraps the payload in a two-byte start marker (10 02) and a two-byte end marker (10 03), so
// "InputPIN" becomes 8 + 4 = 12 bytes.
QByteArray frame(const char* payload) {
    return Sim::frame(payload);
}
} // namespace

TEST_F(ControllerFixture, StartConnectsAsksForTheFactsAndWritesInTheReadersForm) {
    using Form = sim::Mp200SimConfig::MessageForm;
    // The first two cases let the version choose the form: "11" answers in JSON, "4" in the legacy
    // form. The last two force it against the order of versions, JSON for "5" and legacy for "7",
    // so no rule of the kind "JSON from version N on" can satisfy both.
    struct Case {
        const char* version;
        Form form;
        bool json;
    };
    // The form of the answer decides, whatever version the reader reports.
    for (const Case& c : {Case{"11", Form::ByVersion, true}, Case{"4", Form::ByVersion, false},
                          Case{"5", Form::Json, true}, Case{"7", Form::Legacy, false}}) {
        reset();
        MemoryReader reader(c.version, c.form);
        QStringList versions;
        // Subscribed after reset(), so that clearing the old version is not recorded. Declared
        // after versions, so it is destroyed before the list its callback writes to.
        Subscription s = controller.mp200Data()._mp200AppVersion().subscribe(
            [&](const QString& v, const QString&) { versions << v; });
        // False because no reader is plugged in yet; the handlers stay installed, and the plugIn
        // below connects without a turn of the event loop.
        EXPECT_FALSE(start());
        reader.plugIn("ABC12345");
        EXPECT_EQ(connects, 1) << "the arrival connects the reader";
        EXPECT_TRUE(online());
        // The name ends in the last three characters of the serial: ABC12345 gives 345.
        EXPECT_EQ(controller.mp200Connect().mp200DeviceName(), "Zorv345");
        ASSERT_TRUE(
            runUntil([&] { return controller.mp200Data().mp200AppVersion() == c.version; }));
        EXPECT_EQ(reader.sim.received().first().kind, "MP200DataRequest");
        EXPECT_FALSE(reader.sim.received().first().json) << "legacy until the reader has answered";
        EXPECT_EQ(controller.mp200Data().mp200AppMyName(), "MP200Sim");
        EXPECT_EQ(controller.mp200Data().isMP200DataFormatJSON(), c.json);
        EXPECT_EQ(versions, QStringList{c.version});
        EXPECT_EQ(kinds(), QStringList{"MP200Data"}) << "the user sees the answer too";

        // Sent after the answer has settled the form, so this second message shows which form the
        // controller now writes. A JSON field is looked up by name, a legacy one by position, and
        // value(0) gives an empty string if there is none.
        controller.send(PcBluetoothJSONSendMP200Data::makeErrorMessage("E7"));
        ASSERT_TRUE(runUntil([&] { return reader.sim.received().size() == 2; }));
        EXPECT_EQ(reader.sim.received()[1].json, c.json) << c.version;
        EXPECT_EQ(c.json ? reader.sim.received()[1].field("ErrorCode")
                         : reader.sim.received()[1].legacyFields.value(0),
                  "E7");

        ASSERT_TRUE(start()) << "a second start finds the session open";
        EXPECT_EQ(connects, 2) << "connected before start returns";
        // Lets a second request reach the simulator, if one was sent, before the count is checked.
        drainEvents();
        EXPECT_EQ(reader.sim.receivedKinds().count("MP200DataRequest"), 1)
            << "the facts are asked for only while missing";
    }
}

TEST_F(ControllerFixture, ANonOwnerLeavesEventsAndBytesAlone) {
    MemoryReader reader;
    EXPECT_FALSE(start());
    EXPECT_FALSE(online());
    // With another name as owner, the controller must not touch the link, though its handlers are
    // installed.
    controller.mp200Connect().setNameOfInitiative("HostApp");
    const AccessoryPtr a = reader.plugIn();
    EXPECT_FALSE(online()) << "connect notification ignored";
    controller.mp200Connect().returnToOldNameOfInitiative();
    // The reader was plugged in while the controller was not the owner, so start has to find it
    // among the attached accessories.
    ASSERT_TRUE(start());
    // Waits for the answer to the facts request, so that the 12 bytes counted below are those of
    // the next frame alone.
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));

    controller.mp200Connect().setNameOfInitiative("HostApp");
    reader.sim.sendRaw(frame("InputPIN"));
    auto* session = controller.mp200Connect().readerSessionController();
    // The frame stays unread in the session: 8 letters and 4 marker bytes.
    ASSERT_TRUE(runUntil([&] { return session->readBytesAvailable() == 12; }));
    EXPECT_EQ(messages.size(), 1);
    AccessoryManager::shared().detach(a);
    EXPECT_TRUE(online()) << "disconnect ignored";
    // The bytes can still be read after the detach, so the session was neither emptied nor closed.
    // It is left open here for reset() to close.
    EXPECT_EQ(session->readData(12).value_or(""), frame("InputPIN"));
}

TEST_F(ControllerFixture, FramesArriveWhenCompleteWhateverTheReadSizes) {
    MemoryReader reader;
    start();
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    // Small deliveries cut through the frames. After 7 bytes of garbage the first frame takes
    // bytes 7 to 18, so it is spread over the deliveries 5-9, 10-14 and 15-19. The garbage, the
    // end marker without a start and the stray text must give no message: 1 answer + 3 frames = 4.
    reader.link->setDeliveryChunk(5);
    reader.sim.sendRaw("garbage" + frame("InputPIN") + "\x10\x03 stray" +
                       frame("SelectICAppStart") + frame("Error;EMVError;T1"));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 4; }));
    EXPECT_EQ(kinds().mid(1), (QStringList{"InputPIN", "SelectICAppStart", "Error"}));
    // Legacy fields are parted by semicolons: the kind comes first and the trigger code is the
    // third.
    EXPECT_EQ(messages[3]->errorTriggerCode, "T1");

    reader.link->setDeliveryChunk(0);
    const QByteArray second = frame("SelectICAppEnd");
    // One whole frame and the start of the next, the marker and "Sel", are sent together. The
    // first must come out at once and the five bytes must be kept for the rest.
    reader.sim.sendRaw(frame("InputPIN") + second.left(5));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 5; }));
    drainEvents();
    EXPECT_EQ(messages.size(), 5) << "half a frame waits";
    reader.sim.sendRaw(second.mid(5));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 6; }));
    EXPECT_EQ(kinds().last(), "SelectICAppEnd");
}

TEST_F(ControllerFixture, ADisconnectDropsTheHalfMessageAndWhatWasQueued) {
    MemoryReader reader;
    start();
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return controller.mp200Data().isMP200DataFormatJSON(); }));
    // The literal is in two pieces because the E of Error is a hex digit and would be read as part
    // of the \x02 escape.
    reader.sim.sendRaw(QByteArray("\x10\x02"
                                  "Error;EMVErr"));
    // The half message has to reach the controller before the link ends, or there would be nothing
    // to drop.
    drainEvents();
    reader.sim.disconnectHost();
    ASSERT_TRUE(runUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(online());
    // Four dashes stand for a version not known, and the form falls back to legacy with it.
    EXPECT_EQ(controller.mp200Data().mp200AppVersion(), "----");
    EXPECT_FALSE(controller.mp200Data().isMP200DataFormatJSON());

    // Sent with no session open. If it were kept, it would show up as a second entry in
    // receivedKinds at the end.
    controller.send("StaleForTheOldReader");
    reader.sim.clearReceived();
    messages.clear();
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return connects == 2 && !reader.sim.received().isEmpty(); }));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    // The other half of the old message. Joined to "Error;EMVErr" it would make a complete Error
    // with code T9, which would arrive ahead of InputPIN.
    reader.sim.sendRaw("or;T9\x10\x03" + frame("InputPIN"));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 2; }));
    drainEvents();
    EXPECT_EQ(kinds(), (QStringList{"MP200Data", "InputPIN"}))
        << "the old half message does not prefix the new connection";
    EXPECT_EQ(reader.sim.receivedKinds(), QStringList{"MP200DataRequest"})
        << "nothing queued for the old reader reaches the new one";
}

// A second reader plugged in while the first is in session is not heard;
// once the first leaves, its dialogue is lost as if it had gone alone, and
// then the second is heard as a reader that arrives, asked for its facts.
TEST_F(ControllerFixture, AnotherReaderTakingOverIsTheFirstOnesLossThenItsArrival) {
    // The versions differ so that the forms do too: a JSON setting left over from the first reader
    // would show once the second has answered in the legacy form.
    MemoryReader first("11"), second("4");
    // One list for both handlers records their order, which the fixture's two counters cannot
    // show.
    QStringList heard;
    controller.start([&] { heard << "connect"; }, [&] { heard << "loss"; },
                     [&](const PcBlueToothDataPtr& m) { messages.append(m); });
    const AccessoryPtr a = first.plugIn("AAA111");
    ASSERT_TRUE(runUntil([&] { return controller.mp200Data().mp200AppVersion() == "11"; }));
    heard.clear();
    second.plugIn("BBB222");
    // Bytes from a reader that is not in session; they must not appear as a message, nor cause a
    // request to it.
    second.sim.sendRaw(frame("InputPIN"));
    drainEvents();
    EXPECT_TRUE(second.sim.received().isEmpty());
    EXPECT_TRUE(heard.isEmpty()) << "the arrival beside the reader in session was heard";

    AccessoryManager::shared().detach(a);
    // No event loop runs between the detach and this check, so loss and takeover both happen
    // inside the detach call, in that order.
    EXPECT_EQ(heard, (QStringList{"loss", "connect"}));
    ASSERT_TRUE(runUntil([&] { return controller.mp200Data().mp200AppVersion() == "4"; }));
    EXPECT_EQ(second.sim.receivedKinds(), QStringList{"MP200DataRequest"});
    EXPECT_FALSE(controller.mp200Data().isMP200DataFormatJSON());
    EXPECT_EQ(controller.mp200Data().mp200DeviceSN(), "") << "not the first reader's";
    EXPECT_TRUE(online());
}

// The reader's link blinks (a reconnecting detach, the same device back as a
// new accessory, once or twice, or only gone) and then ends for good, by the
// last accessory's detach or by the link itself hanging up: the end is
// heard once, whatever object the session was opened on, and until then the
// session goes on with the reader's bytes.
TEST_F(ControllerFixture, ALinkThatBlinksIsHeardWhenItEndsForGood) {
    enum class End { LastAccessoryDetached, LinkHangsUp };
    // comesBack matters just where blinks is above 0. With blinks 1 and comesBack false, the
    // accessory is gone while the link still carries bytes.
    const struct Case {
        const char* what;
        int blinks;
        bool comesBack;
        bool inTheBackground;
        End end;
    } cases[] = {
        {"back, then detached", 1, true, false, End::LastAccessoryDetached},
        {"back, then the link ends", 1, true, false, End::LinkHangsUp},
        {"back twice, then detached", 2, true, false, End::LastAccessoryDetached},
        {"back twice, then the link ends", 2, true, false, End::LinkHangsUp},
        {"back in the background, then detached", 1, true, true, End::LastAccessoryDetached},
        {"never back, then the link ends", 1, false, false, End::LinkHangsUp},
        {"no blink, detached", 0, true, false, End::LastAccessoryDetached},
        {"no blink, the link ends", 0, true, false, End::LinkHangsUp},
    };
    auto& center = NotificationCenter::defaultCenter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        MemoryReader reader;
        start();
        AccessoryPtr a = reader.plugIn();
        ASSERT_TRUE(runUntil([&] { return messages.size() == 1; })) << "its facts";
        for (int blink = 0; blink < c.blinks; ++blink) {
            if (c.inTheBackground)
                center.post(mp200::applicationDidEnterBackground);
            // The 1 makes this a reconnecting detach, which leaves the session open; the detach
            // without it, further down, is final.
            AccessoryManager::shared().detach(a, 1);
            // The variable follows the device to its new accessory, since that is the one the
            // final detach must remove.
            if (c.comesBack)
                a = reader.plugIn();
            // The return was held back in the background and is heard here, before the connects
            // are counted.
            if (c.inTheBackground)
                center.post(mp200::applicationDidBecomeActive);
        }
        EXPECT_EQ(disconnects, 0) << "a blink is no loss";
        // The arrival counts as one and each return adds one: two blinks give 3, a reader that
        // never comes back gives 1.
        EXPECT_EQ(connects, c.comesBack ? 1 + c.blinks : 1) << "each return is heard";
        EXPECT_TRUE(online());
        reader.sim.sendRaw(frame("InputPIN"));
        ASSERT_TRUE(runUntil([&] { return messages.size() == 2; })) << "the session went on";

        if (c.end == End::LastAccessoryDetached)
            AccessoryManager::shared().detach(a);
        else
            reader.sim.disconnectHost();
        ASSERT_TRUE(runUntil([&] { return disconnects > 0; })) << "the end was not heard";
        // Gives a second loss time to show, in case the session and the accessory each report the
        // same end.
        drainEvents();
        EXPECT_EQ(disconnects, 1);
        EXPECT_FALSE(online());
        EXPECT_FALSE(controller.mp200Connect().connectedReaderSession());
    }
}

// The reader back from a blink is the session's reader under its new
// accessory: pulled out while another reader is plugged in beside it, it is
// lost, and the other takes over.
TEST_F(ControllerFixture, TheReaderBackFromABlinkIsLostWhenItsNewAccessoryGoes) {
    MemoryReader first, second;
    QStringList heard;
    controller.start([&] { heard << "connect"; }, [&] { heard << "loss"; },
                     [&](const PcBlueToothDataPtr& m) { messages.append(m); });
    AccessoryPtr a = first.plugIn("AAA111");
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    AccessoryManager::shared().detach(a, 1);
    a = first.plugIn("AAA111");
    second.plugIn("BBB222");
    // First's arrival and its return make two; second's arrival beside an open session adds
    // nothing.
    EXPECT_EQ(heard, (QStringList{"connect", "connect"})) << "the return alone is heard";
    heard.clear();

    // The session was opened under the earlier accessory, yet removing this later one must count
    // as its loss.
    AccessoryManager::shared().detach(a);
    EXPECT_EQ(heard, (QStringList{"loss", "connect"}));
    ASSERT_TRUE(runUntil([&] { return second.sim.receivedKinds().contains("MP200DataRequest"); }));
}

// The reader in session blinks while the application is in the background,
// and another reader (plugged in before, or in the background) is pulled out
// while the return waits: the link stays as it is, and the return is heard
// once, as the application comes back, with what was known of the reader
// (its facts and its form). The return's own accessory pulled out before
// then is the reader's loss, heard at once, and a reader beside then takes
// over.
TEST_F(ControllerFixture, AReturnWaitingInTheBackgroundIsHeardOnceAsTheAppComesBack) {
    enum class Beside { None, PluggedBefore, PluggedInTheBackground };
    // heard is what the handlers hear after the reader's first answer, up to and including the
    // return to the foreground.
    const struct Case {
        const char* what;
        Beside beside;
        bool returnPulled;
        QStringList heard;
    } cases[] = {
        {"no reader beside", Beside::None, false, {"connect"}},
        {"a reader beside pulled", Beside::PluggedBefore, false, {"connect"}},
        {"a reader plugged in beside and pulled",
         Beside::PluggedInTheBackground,
         false,
         {"connect"}},
        {"the return pulled", Beside::None, true, {"loss"}},
        {"the return pulled, the reader beside takes over",
         Beside::PluggedBefore,
         true,
         {"loss", "connect"}},
    };
    auto& center = NotificationCenter::defaultCenter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        MemoryReader first, beside;
        QStringList heard;
        controller.start([&] { heard << "connect"; }, [&] { heard << "loss"; },
                         [&](const PcBlueToothDataPtr& m) { messages.append(m); });
        AccessoryPtr a = first.plugIn("AAA111");
        ASSERT_TRUE(runUntil([&] { return messages.size() == 1; })) << "its facts";
        heard.clear();
        // Stays null when no reader is beside, and is tested below to tell a takeover from a plain
        // loss.
        AccessoryPtr b;
        if (c.beside == Beside::PluggedBefore)
            b = beside.plugIn("BBB222");
        center.post(mp200::applicationDidEnterBackground);
        if (c.beside == Beside::PluggedInTheBackground)
            b = beside.plugIn("BBB222");
        AccessoryManager::shared().detach(a, 1);
        a = first.plugIn("AAA111");
        // The reader beside is pulled just in the cases where the return stays; otherwise it must
        // remain plugged in to take over.
        if (b && !c.returnPulled)
            AccessoryManager::shared().detach(b);
        if (c.returnPulled)
            AccessoryManager::shared().detach(a);
        // A waiting return must not have been heard yet, so the list is empty. When the return is
        // pulled, the full list is already due, including the takeover's connect, although the
        // application is still in the background.
        EXPECT_EQ(heard, c.returnPulled ? c.heard : QStringList())
            << "heard before the application came back";
        center.post(mp200::applicationDidBecomeActive);
        drainEvents();
        // Compared with the same list again: coming back adds one connect for a waiting return and
        // nothing where the loss was already heard.
        EXPECT_EQ(heard, c.heard);
        if (c.returnPulled && !b) {
            EXPECT_FALSE(online());
            EXPECT_FALSE(controller.mp200Connect().connectedReaderSession());
            continue;
        }
        EXPECT_TRUE(online());
        if (c.returnPulled)
            continue; // the reader beside took over: it is asked its own facts
        // A single request over the whole pass: the facts and the form outlast the blink, so the
        // return does not ask for them again.
        EXPECT_EQ(first.sim.receivedKinds(), QStringList{"MP200DataRequest"})
            << "asked its facts again";
        EXPECT_EQ(controller.mp200Data().mp200AppVersion(), "11");
        EXPECT_TRUE(controller.mp200Data().isMP200DataFormatJSON());
        EXPECT_TRUE(beside.sim.received().isEmpty());
        first.sim.sendRaw(frame("InputPIN"));
        ASSERT_TRUE(runUntil([&] { return messages.size() == 2; })) << "the session went on";
    }
}

// Both readers have the same serial and protocol here and differ by address, so the controller
// must not take one's departure for the other's.
TEST_F(ControllerFixture, AnotherReaderLeavingKeepsTheSessionAndItsHalfMessage) {
    MemoryReader active, other;
    start();
    active.plugIn();
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    const AccessoryPtr b = other.plugIn();
    const QByteArray f = frame("InputPIN");
    // The start marker and "In". If the other reader's detach emptied the buffer, the remaining 8
    // bytes would have no start marker, and the wait below would fail.
    active.sim.sendRaw(f.left(4));
    drainEvents();
    AccessoryManager::shared().detach(b);
    active.sim.sendRaw(f.mid(4));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(kinds().last(), "InputPIN");
}

TEST_F(ControllerFixture, InTheBackgroundArrivalsWaitUntilTheAppIsActive) {
    MemoryReader reader;
    start();
    NotificationCenter::defaultCenter().post(mp200::applicationDidEnterBackground);
    EXPECT_TRUE(controller.isBackground());
    const AccessoryPtr a = reader.plugIn();
    EXPECT_FALSE(online());
    AccessoryManager::shared().detach(a, 1); // healing: stays deferred
    // The endpoint is read from the detached accessory, so the same device returns on the same
    // link.
    AccessoryManager::shared().attach(a->endpoint());
    NotificationCenter::defaultCenter().post(mp200::applicationDidBecomeActive);
    // Posting runs the deferred connect before it returns. The arrival, the detach and the return
    // in the background add up to one connect.
    EXPECT_TRUE(online());
    EXPECT_EQ(connects, 1);
}

TEST_F(ControllerFixture, AReconnectingDisconnectChangesNothing) {
    MemoryReader reader;
    // Plugged in before start, so start itself opens the session and returns true.
    const AccessoryPtr a = reader.plugIn();
    ASSERT_TRUE(start());
    AccessoryManager::shared().detach(a, 1);
    // The accessory does not come back in this test, yet both the session flag and the online
    // state must hold.
    EXPECT_TRUE(controller.mp200Connect().connectedReaderSession());
    EXPECT_TRUE(online());
    EXPECT_EQ(disconnects, 0);
}

TEST_F(ControllerFixture, AWriteThatTakesNothingWaitsForSpaceInsteadOfLooping) {
    MemoryReader reader;
    start();
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    // With a limit of 0 a write takes no bytes. A controller that kept retrying in a loop would
    // never let drainEvents return; the one message received is the earlier facts request.
    reader.link->setHostWriteLimit(0);
    controller.send("ChangeReadyWait");
    drainEvents();
    EXPECT_EQ(reader.sim.received().size(), 1);
    // Space opens again, three bytes at a time. The kind alone has 15 letters, so the message
    // needs five writes or more, each going on where the last one stopped.
    reader.link->setHostWriteLimit(3);
    ASSERT_TRUE(runUntil([&] { return reader.sim.received().size() == 2; }));
    EXPECT_EQ(reader.sim.received()[1].kind, "ChangeReadyWait");
}

// The accessory is attached before start, so start's own search has to pass it over because its
// protocol is not the reader's.
TEST_F(ControllerFixture, UnsupportedAccessoriesAreNeverConnected) {
    MemoryReader reader;
    reader.plugIn("SN1", "com.other.protocol");
    EXPECT_FALSE(start());
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(online());
}
