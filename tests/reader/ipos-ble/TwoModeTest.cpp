/*
 * Drives the two-mode Bluetooth transport through the facade an application uses, with a simulated
 * reader behind a simulated module. The fixture installs an observer for scans, selects the
 * transport and offers scan() and connectReader(), which leave a linked module with credits and an
 * empty list of lines. Commands then go through the facade, and their outcome is read from the
 * listener's lines. The transport is a single instance shared by the tests, so the fixture, and
 * the test that runs several cases, must close the link and restore power and observer afterwards.
 */
#include "BleFixture.h"

#include "reader/ipos-ble/VPosBluetooth2Mode.h"

namespace {

// The names are guarded by the mutex and the two flags are atomic, because the callbacks can come
// on other threads while a test polls.
class ScanObserver2Mode : public BluetoothDelegate2Mode {
public:
    // Taken so the reports written on other threads are seen to end first.
    ~ScanObserver2Mode() override { std::lock_guard g(m); }
    void onBluetoothName2Mode(const std::optional<QString>& name) override {
        std::lock_guard g(m);
        names << name.value_or("-");
    }
    void finishScanMPos2Mode() override { finished = true; }
    void bluetoothIsPowerOff2Mode() override { poweredOff = true; }
    std::mutex m;
    QStringList names;
    std::atomic<bool> finished{false};
    std::atomic<bool> poweredOff{false};
};

Module::Options uartModule() {
    Module::Options o;
    o.name = QStringLiteral("iPos-T2");
    return o;
}

class TwoModeTest : public BleFacadeTest {
public:
    // Type 3 selects the transport under test; the last test switches to 1, the serial GATT
    // transport, to see a connection by name refused.
    TwoModeTest() : BleFacadeTest(Module::Profile::TransparentUart, uartModule()) {
        bt.setDelegate(&observer);
        facade.setPosType(3);
    }
    // Puts the shared transport back for the next test. Power has to be on again, clearing the
    // address closes the link, and the observer is removed only after the module has seen the
    // disconnection, since it is destroyed with this object.
    ~TwoModeTest() override {
        SimBleAir::setPoweredOn(true);
        bt.setBluetoothAddress(QString());
        EXPECT_TRUE(test::runUntil([&] { return !module.device().isConnected(); }));
        bt.setDelegate(nullptr);
    }
    // Scans until the module is heard: a scan of a scaled second may end
    // before a loaded machine delivers the discovery.
    void scan() {
        // The controller may not be there yet right after the observer was set, and scanning needs
        // it.
        ASSERT_TRUE(test::runUntil([&] { return bt.sensor() != nullptr; }));
        {
            std::lock_guard g(observer.m);
            // Names from an earlier scan are dropped, as they would satisfy the wait below before
            // this scan has heard anything.
            observer.names.clear();
        }
        bt.scanMPos(60);
        ASSERT_TRUE(test::runUntil([&] {
            std::lock_guard g(observer.m);
            return observer.names.contains("iPos-T2");
        }));
        bt.stopMPos();
    }
    // Scans first, because a connection by name works only for a module that has been found. A
    // failed ASSERT ends just this helper, not the test that called it.
    void connectReader() {
        scan();
        ASSERT_TRUE(facade.connectBT("iPos-T2"));
        ASSERT_TRUE(waitFor("connected"));
        settle();
        // The module grants its credits once the link is up.
        ASSERT_TRUE(test::runUntil([&] {
            const MyPeripheralPtr m = bt.chosen();
            return m && m->transmit().isCreditMode();
        }));
        // Removes the lines of the connection itself, so that a test's answers start from an empty
        // list.
        clearLines();
    }
    void clearLines() {
        std::lock_guard g(listener->mutex);
        listener->lines.clear();
    }

    VPosBluetooth2Mode& bt = VPosBluetooth2Mode::getInstance();
    ScanObserver2Mode observer;
};

} // namespace

TEST_F(TwoModeTest, ScanListsNamesOnlyOnceItHasEnded) {
    ASSERT_TRUE(test::runUntil([&] { return bt.sensor() != nullptr; }));
    bt.scanMPos(2);
    // While the scan runs there is no list at all, which is different from an empty one.
    EXPECT_FALSE(bt.getAllOnlineMPosName());
    ASSERT_TRUE(test::runUntil([&] { return observer.finished.load(); }));
    ASSERT_TRUE(test::runUntil([&] {
        std::lock_guard g(observer.m);
        return observer.names.contains("iPos-T2");
    })) << "the discovery can land after the scan's timer on a busy machine";
    EXPECT_EQ(bt.getAllOnlineMPosName(), QStringList{"iPos-T2"});
    EXPECT_TRUE(bt.getPeripheral("iPos-T2"));
    EXPECT_FALSE(bt.isIvtPeripheral("iPos-T2"));
    observer.finished = false;
    bt.scanMPos(60);
    bt.stopMPos();
    // A second stop must do no harm: the scan still counts as done.
    bt.stopMPos();
    EXPECT_TRUE(bt.isScanned());
}

TEST_F(TwoModeTest, ConnectByNameRunsTheReaderOverCreditsAndDisconnectEndsIt) {
    connectReader();
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    EXPECT_EQ(answers(), QStringList{"id"});
    EXPECT_EQ(listener->last.value("posId"), "A1B2C3D4E5F60718");
    EXPECT_TRUE(listener->allOnMain);
    // The reader got the command exactly once, so nothing was repeated on the way.
    EXPECT_EQ(sim.received().size(), 1);

    // A frame longer than a credit's payload goes in pieces of it.
    const int before = module.dataWrites();
    bt.write(QByteArray(45, 'x'));
    // 45 bytes make pieces of 20, 20 and 5, hence three writes, none larger than 20.
    ASSERT_TRUE(test::runUntil([&] { return module.dataWrites() - before == 3; }));
    EXPECT_EQ(module.largestDataWrite(), 20);
    EXPECT_EQ(module.device().refusedWrites(), 0);

    facade.disconnectBT();
    ASSERT_TRUE(waitFor("disconnected"));
    EXPECT_EQ(listener->seen().count("disconnected"), 1) << "the library's own close is not a drop";
    EXPECT_FALSE(bt.isConnected());
    EXPECT_FALSE(facade.isMposPresent());
    ASSERT_TRUE(test::runUntil([&] { return !module.device().isConnected(); }));
}

TEST_F(TwoModeTest, AnOpenWithoutANameOrAModuleEndsTheConnectWaitAtOnce) {
    bt.setBluetoothAddress(QString());
    EXPECT_FALSE(bt.connect());
    // The flag is what releases a caller that waits for the connection; without it the caller
    // would sit out its whole time limit.
    EXPECT_TRUE(bt.NeedQuit());
    bt.setBluetoothAddress("nobody");
    EXPECT_FALSE(bt.connect());
    EXPECT_TRUE(bt.NeedQuit());
}

TEST_F(TwoModeTest, FailuresEndInOneAnswer) {
    // Every row must end in exactly one answer. Where the link is lost, that answer is
    // "disconnected"; in the other two rows it has to be something else.
    struct Row {
        const char* what;
        std::function<void(TwoModeTest&)> arrange;
        bool dropped; // the facade hears of a dropped link
    } rows[] = {
        {"drop mid-exchange",
         [](TwoModeTest& t) {
             t.sim.setResponder([&t](const QByteArray&) -> std::optional<QByteArray> {
                 t.module.device().drop();
                 return QByteArray();
             });
         },
         true},
        {"power-off mid-exchange",
         [](TwoModeTest& t) {
             t.sim.setResponder([](const QByteArray&) -> std::optional<QByteArray> {
                 SimBleAir::setPoweredOn(false);
                 return QByteArray();
             });
         },
         true},
        {"no credits",
         [](TwoModeTest& t) {
             // 100 bytes make five pieces of 20, which use up the five credits, so the command
             // that follows finds none to go out with.
             t.module.withholdCredits(true);
             t.bt.chosen()->sendTransparentData(QByteArray(100, 'z'), 0);
         },
         false},
        {"garbage",
         [](TwoModeTest& t) {
             t.sim.setResponder([](const QByteArray&) -> std::optional<QByteArray> {
                 return QByteArray::fromHex("4d000a2410000000ffff");
             });
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        connectReader();
        r.arrange(*this);
        facade.getMPosId();
        ASSERT_TRUE(test::runUntil([&] { return !answers().isEmpty(); }, 20000));
        // Gives a second answer time to show up before the answers are counted.
        settle();
        EXPECT_EQ(answers().size(), 1) << answers().join(',').toStdString();
        EXPECT_EQ(answers().value(0) == "disconnected", r.dropped);
        // The rows share one fixture, so each has to undo what it arranged. The observer is set
        // again because a power-off leaves the transport in need of a new controller, and the
        // lines are cleared last so that those from closing the link do not count for the next
        // row.
        sim.setResponder(nullptr);
        module.withholdCredits(false);
        SimBleAir::setPoweredOn(true);
        bt.setDelegate(&observer);
        bt.setBluetoothAddress(QString());
        ASSERT_TRUE(test::runUntil([&] { return !module.device().isConnected(); }));
        clearLines();
    }
}

TEST_F(TwoModeTest, AfterPowerOffTheLinkOpensAgain) {
    connectReader();
    SimBleAir::setPoweredOn(false);
    ASSERT_TRUE(waitFor("disconnected"));
    ASSERT_TRUE(test::runUntil([&] { return observer.poweredOff.load(); }));
    EXPECT_FALSE(bt.isConnected());
    SimBleAir::setPoweredOn(true);
    // The host gives the transport its observer again: a new controller comes.
    bt.setDelegate(&observer);
    clearLines();
    connectReader();
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
}

TEST_F(TwoModeTest, AFailedConnectionIsNoReader) {
    scan();
    // The count is set high enough to outlast repeated attempts. connectBT() still returns true,
    // because the failure only shows later, as a "no reader" line.
    module.device().failConnections(1000);
    ASSERT_TRUE(facade.connectBT("iPos-T2"));
    ASSERT_TRUE(waitFor("no reader"));
    settle();
    EXPECT_FALSE(listener->has("connected"));
    module.device().failConnections(0);
}

TEST_F(TwoModeTest, ConnectByNameOnTheSerialGattTransportIsRefused) {
    facade.setPosType(1);
    EXPECT_FALSE(facade.connectBT("iPos-T2"));
    ASSERT_TRUE(waitFor("error 4"));
    facade.setPosType(3);
    // With the right transport but no name the call is refused as well, this time reported as
    // "disconnected" and not as an error.
    EXPECT_FALSE(facade.connectBT(QString()));
    ASSERT_TRUE(waitFor("disconnected"));
}
