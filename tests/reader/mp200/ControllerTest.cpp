#include "ControllerFixture.h"

#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"

using namespace zorv;
using namespace zorv::test;
using Sim = sim::Mp200Simulator;

namespace {
QByteArray frame(const char* payload) {
    return Sim::frame(payload);
}
} // namespace

TEST_F(ControllerFixture, StartConnectsAsksForTheFactsAndWritesInTheReadersForm) {
    using Form = sim::Mp200SimConfig::MessageForm;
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
        Subscription s = controller.mp200Data()._mp200AppVersion().subscribe(
            [&](const QString& v, const QString&) { versions << v; });
        EXPECT_FALSE(start());
        reader.plugIn("ABC12345");
        EXPECT_EQ(connects, 1) << "the arrival connects the reader";
        EXPECT_TRUE(online());
        EXPECT_EQ(controller.mp200Connect().mp200DeviceName(), "Zorv345");
        ASSERT_TRUE(
            runUntil([&] { return controller.mp200Data().mp200AppVersion() == c.version; }));
        EXPECT_EQ(reader.sim.received().first().kind, "MP200DataRequest");
        EXPECT_FALSE(reader.sim.received().first().json) << "legacy until the reader has answered";
        EXPECT_EQ(controller.mp200Data().mp200AppMyName(), "MP200Sim");
        EXPECT_EQ(controller.mp200Data().isMP200DataFormatJSON(), c.json);
        EXPECT_EQ(versions, QStringList{c.version});
        EXPECT_EQ(kinds(), QStringList{"MP200Data"}) << "the user sees the answer too";

        controller.send(PcBluetoothJSONSendMP200Data::makeErrorMessage("E7"));
        ASSERT_TRUE(runUntil([&] { return reader.sim.received().size() == 2; }));
        EXPECT_EQ(reader.sim.received()[1].json, c.json) << c.version;
        EXPECT_EQ(c.json ? reader.sim.received()[1].field("ErrorCode")
                         : reader.sim.received()[1].legacyFields.value(0),
                  "E7");

        ASSERT_TRUE(start()) << "a second start finds the session open";
        EXPECT_EQ(connects, 2) << "connected before start returns";
        drainEvents();
        EXPECT_EQ(reader.sim.receivedKinds().count("MP200DataRequest"), 1)
            << "the facts are asked for only while missing";
    }
}

TEST_F(ControllerFixture, ANonOwnerLeavesEventsAndBytesAlone) {
    MemoryReader reader;
    EXPECT_FALSE(start());
    EXPECT_FALSE(online());
    controller.mp200Connect().setNameOfInitiative("HostApp");
    const AccessoryPtr a = reader.plugIn();
    EXPECT_FALSE(online()) << "connect notification ignored";
    controller.mp200Connect().returnToOldNameOfInitiative();
    ASSERT_TRUE(start());
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));

    controller.mp200Connect().setNameOfInitiative("HostApp");
    reader.sim.sendRaw(frame("InputPIN"));
    auto* session = controller.mp200Connect().readerSessionController();
    ASSERT_TRUE(runUntil([&] { return session->readBytesAvailable() == 12; }));
    EXPECT_EQ(messages.size(), 1);
    AccessoryManager::shared().detach(a);
    EXPECT_TRUE(online()) << "disconnect ignored";
    EXPECT_EQ(session->readData(12).value_or(""), frame("InputPIN"));
}

TEST_F(ControllerFixture, FramesArriveWhenCompleteWhateverTheReadSizes) {
    MemoryReader reader;
    start();
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    reader.link->setDeliveryChunk(5);
    reader.sim.sendRaw("garbage" + frame("InputPIN") + "\x10\x03 stray" +
                       frame("SelectICAppStart") + frame("Error;EMVError;T1"));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 4; }));
    EXPECT_EQ(kinds().mid(1), (QStringList{"InputPIN", "SelectICAppStart", "Error"}));
    EXPECT_EQ(messages[3]->errorTriggerCode, "T1");

    reader.link->setDeliveryChunk(0);
    const QByteArray second = frame("SelectICAppEnd");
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
    reader.sim.sendRaw(QByteArray("\x10\x02"
                                  "Error;EMVErr"));
    drainEvents();
    reader.sim.disconnectHost();
    ASSERT_TRUE(runUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(online());
    EXPECT_EQ(controller.mp200Data().mp200AppVersion(), "----");
    EXPECT_FALSE(controller.mp200Data().isMP200DataFormatJSON());

    controller.send("StaleForTheOldReader");
    reader.sim.clearReceived();
    messages.clear();
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return connects == 2 && !reader.sim.received().isEmpty(); }));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    reader.sim.sendRaw("or;T9\x10\x03" + frame("InputPIN"));
    ASSERT_TRUE(runUntil([&] { return messages.size() == 2; }));
    drainEvents();
    EXPECT_EQ(kinds(), (QStringList{"MP200Data", "InputPIN"}))
        << "the old half message does not prefix the new connection";
    EXPECT_EQ(reader.sim.receivedKinds(), QStringList{"MP200DataRequest"})
        << "nothing queued for the old reader reaches the new one";
}

TEST_F(ControllerFixture, WhenAnotherReaderTakesOverItsFactsAreAskedFor) {
    MemoryReader first("11"), second("4");
    start();
    const AccessoryPtr a = first.plugIn("AAA111");
    ASSERT_TRUE(runUntil([&] { return controller.mp200Data().mp200AppVersion() == "11"; }));
    second.plugIn("BBB222");
    second.sim.sendRaw(frame("InputPIN"));
    drainEvents();
    EXPECT_TRUE(second.sim.received().isEmpty());

    const int connectsBefore = connects;
    AccessoryManager::shared().detach(a);
    ASSERT_TRUE(runUntil([&] { return controller.mp200Data().mp200AppVersion() == "4"; }));
    EXPECT_EQ(second.sim.receivedKinds(), QStringList{"MP200DataRequest"});
    EXPECT_FALSE(controller.mp200Data().isMP200DataFormatJSON());
    EXPECT_EQ(controller.mp200Data().mp200DeviceSN(), "") << "not the first reader's";
    EXPECT_EQ(connects, connectsBefore) << "the takeover is silent";
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(online());
}

TEST_F(ControllerFixture, AnotherReaderLeavingKeepsTheSessionAndItsHalfMessage) {
    MemoryReader active, other;
    start();
    active.plugIn();
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    const AccessoryPtr b = other.plugIn();
    const QByteArray f = frame("InputPIN");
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
    AccessoryManager::shared().attach(a->endpoint());
    NotificationCenter::defaultCenter().post(mp200::applicationDidBecomeActive);
    EXPECT_TRUE(online());
    EXPECT_EQ(connects, 1);
}

TEST_F(ControllerFixture, AReconnectingDisconnectChangesNothing) {
    MemoryReader reader;
    const AccessoryPtr a = reader.plugIn();
    ASSERT_TRUE(start());
    AccessoryManager::shared().detach(a, 1);
    EXPECT_TRUE(controller.mp200Connect().connectedReaderSession());
    EXPECT_TRUE(online());
    EXPECT_EQ(disconnects, 0);
}

TEST_F(ControllerFixture, AWriteThatTakesNothingWaitsForSpaceInsteadOfLooping) {
    MemoryReader reader;
    start();
    reader.plugIn();
    ASSERT_TRUE(runUntil([&] { return messages.size() == 1; }));
    reader.link->setHostWriteLimit(0);
    controller.send("ChangeReadyWait");
    drainEvents();
    EXPECT_EQ(reader.sim.received().size(), 1);
    reader.link->setHostWriteLimit(3);
    ASSERT_TRUE(runUntil([&] { return reader.sim.received().size() == 2; }));
    EXPECT_EQ(reader.sim.received()[1].kind, "ChangeReadyWait");
}

TEST_F(ControllerFixture, UnsupportedAccessoriesAreNeverConnected) {
    MemoryReader reader;
    reader.plugIn("SN1", "com.other.protocol");
    EXPECT_FALSE(start());
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(online());
}
