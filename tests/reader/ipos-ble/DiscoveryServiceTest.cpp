/*
 * Drives the facade through a module that is found by scanning and connected by name, and checks
 * the transport singleton, the GATT service state and the listener's lines against each other. The
 * usual path is to scan, connect by name, then wait for both the "connected" line and a write
 * characteristic before sending. The transport outlives each fixture, so teardown detaches the
 * observer, ends the link and resets the shared isIVT flag. A gate that holds the connecting
 * thread lets tests fix the order in which the link report and the return from connect are seen.
 */
#include "BleFixture.h"

#include "reader/ipos-ble/VPosBluetoothNew.h"

#include <condition_variable>

namespace {

class NewScanObserver : public BluetoothDelegateNew {
public:
    // Taken so the reports written on other threads are seen to end first.
    ~NewScanObserver() override { std::lock_guard g(m); }
    void onBluetoothNameNew(const QString& name) override {
        std::lock_guard g(m);
        names << name;
    }
    // Atomic because the test polls it without taking the mutex that guards the names.
    void finishScanMPosNew() override { finished = true; }
    std::mutex m;
    QStringList names;
    std::atomic<bool> finished{false};
};

// Holds the connecting thread inside the radio's connect, once the link is
// up and its report posted to the main thread, until released: a radio that
// connects at once, before the thread that asked goes on.
class ConnectGate {
public:
    explicit ConnectGate(SimBleDevice& device) : device_(device) {
        device_.setConnectHandler([this] {
            std::unique_lock lock(m_);
            entered_ = true;
            cv_.notify_all();
            // The wait gives up the lock, so waitEntered() and release() can take it while the
            // connecting thread sits here. The 30 second limit keeps a test that does not release
            // the gate from hanging that thread for good.
            cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
        });
    }
    ~ConnectGate() {
        // Releasing comes first so a thread still held in the handler can go on before the handler
        // is taken away.
        release();
        device_.setConnectHandler(nullptr);
    }
    // Waits without running the main thread's events.
    bool waitEntered() {
        // Blocking on the condition variable, not on test::runUntil, keeps the posted link report
        // undelivered until the test chooses to run events.
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    void release() {
        {
            std::lock_guard g(m_);
            released_ = true;
        }
        cv_.notify_all();
    }

private:
    SimBleDevice& device_;
    std::mutex m_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool released_ = false;
};

Module::Options keyModule(bool both = false) {
    Module::Options o;
    o.name = QStringLiteral("iPos-K1");
    o.bothServices = both;
    return o;
}

class DiscoveryServiceTest : public BleFacadeTest {
public:
    explicit DiscoveryServiceTest(Module::Options options = keyModule())
        : BleFacadeTest(Module::Profile::KeyService, options) {
        facade.setPosType(2);
        bt.setDelegate(&observer);
    }
    // The transport is a singleton and the observer a member, so the observer is detached while it
    // still exists. The empty address then ends the link, and the wait keeps a CONNECTED state
    // from leaking into the next test.
    ~DiscoveryServiceTest() override {
        bt.setDelegate(nullptr);
        bt.setBluetoothAddress(QString());
        EXPECT_TRUE(test::runUntil([&] { return service().state() != BLEService::CONNECTED; }));
        BLEGATTService::isIVT = false;
    }
    static BLEGATTService& service() { return VPosBluetoothNew::serialService(); }
    void scan() {
        // Cleared before the scan starts, since the flag left by an earlier scan would end the
        // wait below at once.
        observer.finished = false;
        bt.scanMPosNew(2);
        ASSERT_TRUE(test::runUntil([&] { return observer.finished.load(); }));
        ASSERT_TRUE(moduleHeard());
    }
    // The scan's end runs on its own timer while discoveries come through the
    // radio's queue; on a busy machine the module's report can land after the
    // end.
    bool moduleHeard() {
        return test::runUntil([&] {
            std::lock_guard g(observer.m);
            return observer.names.contains("iPos-K1");
        });
    }
    void connectReader() {
        scan();
        ASSERT_TRUE(facade.connectBT("iPos-K1"));
        ASSERT_TRUE(waitFor("connected"));
        settle();
        // The "connected" line can come before the service's characteristics are known, so a write
        // has to wait for this pointer as well.
        ASSERT_TRUE(test::runUntil([&] { return service().writeCharacteristic() != nullptr; }));
    }

    VPosBluetoothNew& bt = VPosBluetoothNew::getInstance();
    NewScanObserver observer;
};

class BothServicesTest : public DiscoveryServiceTest {
public:
    BothServicesTest() : DiscoveryServiceTest(keyModule(true)) {}
};

} // namespace

TEST(BLEServiceTest, StateNamesAndInterestingPeripherals) {
    const QStringList names = {"NOT_INIT",       "INIT",         "CONNECTING", "CONNECTED",
                               "CONNECT_FAILED", "DISCONNECTED", "UNKNOWN"};
    // The list is in the order of the state values from 0, so "UNKNOWN" is expected at 6 and again
    // for -1, which is out of range.
    for (int s = 0; s < names.size(); ++s)
        EXPECT_EQ(BLEService::stateString(s), names[s]);
    EXPECT_EQ(BLEService::stateString(-1), "UNKNOWN");

    // With isIVT off the name plays no part and one known service is enough: "180d" with "FF00"
    // matches, "180d" alone does not. With isIVT on a known service is still needed, and a name,
    // when there is one, must match too: "Reader" fails with "ff00", "IVT DATA" fails with no
    // services, and a missing name passes.
    struct Row {
        bool ivt;
        std::optional<QString> name;
        QStringList uuids;
        bool interested;
    } rows[] = {
        {false, std::nullopt, {"ffe0"}, true},
        {false, QString("Anything"), {"180d", "FF00"}, true},
        {false, QString("Anything"), {"180d"}, false},
        {true, QString("My BlueSoleil LE 2"), {"ff00"}, true},
        {true, QString("IVT  Server"), {"ffe0"}, true},
        {true, QString("Reader"), {"ff00"}, false},
        {true, QString("IVT DATA"), {}, false},
        {true, std::nullopt, {"ffe0"}, true},
    };
    BLEGATTService service;
    for (const Row& r : rows) {
        BLEGATTService::isIVT = r.ivt;
        EXPECT_EQ(service.isInterestedInPeripheralWithName(r.name, r.uuids), r.interested)
            << r.ivt << " " << r.name.value_or("<none>").toStdString();
    }
    // The flag is static, so a value left on would change which modules later tests connect to.
    BLEGATTService::isIVT = false;
}

TEST_F(DiscoveryServiceTest, ConnectByNameRunsTheReaderAndDisconnectEndsIt) {
    scan();
    EXPECT_EQ(bt.getAllOnlineMPosNameNew(), QStringList{"iPos-K1"});
    EXPECT_EQ(observer.names, QStringList{"iPos-K1"});
    ASSERT_TRUE(facade.connectBT("iPos-K1"));
    ASSERT_TRUE(waitFor("connected"));
    settle();
    EXPECT_TRUE(facade.isMposPresent());
    ASSERT_TRUE(test::runUntil([&] { return service().writeCharacteristic() != nullptr; }));

    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    EXPECT_EQ(answers(), QStringList{"id"});
    EXPECT_EQ(listener->last.value("posId"), "A1B2C3D4E5F60718");
    EXPECT_TRUE(listener->allOnMain);

    facade.disconnectBT();
    ASSERT_TRUE(waitFor("disconnected"));
    EXPECT_FALSE(facade.isMposPresent());
    EXPECT_FALSE(bt.isConnected());
    // The module learns of the lost link separately from the facade, so its side is waited for,
    // not checked at once.
    ASSERT_TRUE(test::runUntil([&] { return !module.device().isConnected(); }));
}

TEST_F(DiscoveryServiceTest, WritesGoIn20BytePiecesAndBatteryUpdatesAreNotData) {
    connectReader();
    // Earlier traffic is in the counter too, so the test compares the difference: 45 bytes leave
    // as 20 + 20 + 5, three writes.
    const int before = module.dataWrites();
    bt.write(QByteArray(45, 'x'));
    ASSERT_TRUE(test::runUntil([&] { return module.dataWrites() - before == 3; }));
    EXPECT_EQ(module.largestDataWrite(), 20);

    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    // The battery level arrives after a full reader exchange, when the last reader data could be
    // mistaken for new. An empty buffer once events are drained shows that the update went to
    // batteryLevel() and not into the reader's input.
    module.setBatteryLevel(42);
    ASSERT_TRUE(test::runUntil([&] { return service().batteryLevel() == 42; }));
    test::drainEvents();
    EXPECT_EQ(bt.bufferSize(), 0) << "the last reader data was handed in again";
}

TEST_F(BothServicesTest, TheServiceListedLastCarriesTheData) {
    // The module offers both services here, and the service object must settle on ffe0 and write
    // through ffe1. The identity exchange at the end shows that data really flows over that
    // choice.
    connectReader();
    ASSERT_TRUE(service().innerService());
    EXPECT_EQ(service().innerService()->uuid(), BleUuid::fromString("ffe0"));
    EXPECT_EQ(service().writeCharacteristic()->uuid(), BleUuid::fromString("ffe1"));
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
}

TEST_F(DiscoveryServiceTest, ConnectByNameRefusals) {
    // The two refusals differ: position type 0 is answered with "error 4", while type 2 with an
    // empty name is answered with "disconnected". Both return false, and the final comparison
    // checks that nothing else was reported.
    facade.setPosType(0);
    EXPECT_FALSE(facade.connectBT("iPos-K1"));
    ASSERT_TRUE(waitFor("error 4"));
    facade.setPosType(2);
    EXPECT_FALSE(facade.connectBT(QString()));
    ASSERT_TRUE(waitFor("disconnected"));
    settle();
    EXPECT_EQ(listener->seen(), (QStringList{"error 4", "disconnected"}));
}

TEST_F(DiscoveryServiceTest, FailuresEndInOneAnswer) {
    struct Row {
        const char* what;
        std::function<void(DiscoveryServiceTest&)> arrange;
    } rows[] = {
        {"drop mid-exchange",
         [](DiscoveryServiceTest& t) {
             t.sim.setResponder([&t](const QByteArray&) -> std::optional<QByteArray> {
                 // The link goes down while the request is being answered, so the facade is
                 // already waiting for a reply that does not come.
                 t.module.device().drop();
                 return QByteArray();
             });
         }},
        {"power-off mid-exchange",
         [](DiscoveryServiceTest& t) {
             t.sim.setResponder([](const QByteArray&) -> std::optional<QByteArray> {
                 SimBleAir::setPoweredOn(false);
                 return QByteArray();
             });
         }},
        {"garbage",
         [](DiscoveryServiceTest& t) {
             t.sim.setResponder([](const QByteArray&) -> std::optional<QByteArray> {
                 return QByteArray(30, '\xEE');
             });
         }},
    };
    // Each row connects afresh, because the rows before it end with the link down.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        connectReader();
        {
            std::lock_guard g(listener->mutex);
            // Clears lines left by connecting and by the previous row, so answers() counts just
            // this row's operation.
            listener->lines.clear();
        }
        r.arrange(*this);
        facade.getMPosId();
        ASSERT_TRUE(test::runUntil([&] { return !answers().isEmpty(); }, 20000));
        // Settling before the count gives a second answer time to arrive; counting right after the
        // first would miss it.
        settle();
        EXPECT_EQ(answers().size(), 1) << answers().join(',').toStdString();
        // The normal responder and the radio's power come back before the next row scans, and the
        // wait below makes sure the old link is gone by then.
        sim.setResponder(nullptr);
        SimBleAir::setPoweredOn(true);
        bt.setBluetoothAddress(QString());
        ASSERT_TRUE(test::runUntil([&] { return !module.device().isConnected(); }));
    }
}

TEST_F(DiscoveryServiceTest, ALinkReportedBeforeTheConnectCallReturnsStaysUp) {
    scan();
    ConnectGate gate(module.device());
    ASSERT_TRUE(facade.connectBT("iPos-K1"));
    ASSERT_TRUE(gate.waitEntered());
    // Running events here delivers the link report while the connecting thread is still held
    // inside connect, so CONNECTED is reached before that call returns.
    ASSERT_TRUE(test::runUntil([&] { return service().state() == BLEService::CONNECTED; }));
    gate.release();
    ASSERT_TRUE(waitFor("connected"));
    settle();
    // The return from connect must not overwrite the state that the earlier report has already
    // set.
    EXPECT_EQ(service().state(), BLEService::CONNECTED);
    ASSERT_TRUE(test::runUntil([&] { return service().writeCharacteristic() != nullptr; }));
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
}

TEST_F(DiscoveryServiceTest, GivingUpTheReaderWhileItConnectsEndsTheLink) {
    struct Row {
        const char* what;
        std::function<void(DiscoveryServiceTest&)> giveUp;
    } rows[] = {
        {"forgotten",
         [](DiscoveryServiceTest& t) {
             t.facade.disconnectBT();
         }},
        {"scanned again",
         [](DiscoveryServiceTest& t) {
             t.observer.finished = false;
             t.bt.scanMPosNew(2);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        scan();
        {
            std::lock_guard g(listener->mutex);
            listener->lines.clear();
        }
        // Built inside the loop, so its handler is installed after the scan and removed again
        // before the next row.
        ConnectGate gate(module.device());
        ASSERT_TRUE(facade.connectBT("iPos-K1"));
        // The link is up but its report still waits for the main thread.
        ASSERT_TRUE(gate.waitEntered());
        // Runs before any events are processed, so the reader is given up while the report of its
        // link is still queued.
        r.giveUp(*this);
        gate.release();
        ASSERT_TRUE(waitFor("no reader"));
        settle();
        // The radio had really connected, so reporting "no reader" is not enough: the link itself
        // has to be ended too.
        ASSERT_TRUE(test::runUntil([&] { return !module.device().isConnected(); }));
        settle();
        EXPECT_FALSE(listener->has("connected")) << listener->seen().join(',').toStdString();
        EXPECT_FALSE(bt.isConnected());
        EXPECT_NE(service().state(), BLEService::CONNECTED);
        // Whatever scan is running ends before the next row scans.
        ASSERT_TRUE(test::runUntil([&] { return bt.isScanned(); }));
        bt.setBluetoothAddress(QString());
    }
}

TEST_F(DiscoveryServiceTest, AFailedConnectionIsNoReader) {
    scan();
    module.device().failConnections(1000);
    ASSERT_TRUE(facade.connectBT("iPos-K1"));
    ASSERT_TRUE(waitFor("no reader"));
    settle();
    // The failure stays readable as the service's state after the facade has gone idle.
    EXPECT_EQ(service().state(), BLEService::CONNECT_FAILED);
    EXPECT_FALSE(bt.isConnected());
    EXPECT_FALSE(listener->has("connected"));
}

TEST_F(DiscoveryServiceTest, ANewScanEndsTheLinkFirst) {
    connectReader();
    {
        std::lock_guard g(observer.m);
        // connectReader() has already put the name in the list, and without clearing it
        // moduleHeard() would succeed on the old report and not on the new scan.
        observer.names.clear();
    }
    scan();
    // The module was linked when the scan began, so finding it unlinked and listed again shows
    // that the scan dropped the link and then discovered it anew.
    EXPECT_FALSE(module.device().isConnected());
    EXPECT_FALSE(bt.isConnected());
    EXPECT_EQ(bt.getAllOnlineMPosNameNew(), QStringList{"iPos-K1"});
}
