/*
 * Exercises the transport for modules that carry the reader's bytes over a serial GATT link, from
 * scanning and naming through piecewise writes to failed exchanges. Unlike a connect by name,
 * connectReader() leaves the link closed and the next facade operation opens it. The link then
 * stays up between operations, so a fixture or a loop ends it with disconnectReader() before the
 * next connection. The last test works on the sensor alone, with its own queue, to control when
 * discoveries are handled.
 */
#include "BleFixture.h"

#include "reader/ipos-ble/BTBLEGATT.h"
#include "reader/ipos-ble/VPosBluetooth.h"

#include <future>

namespace {

// Records what the host's scan observer hears.
class ScanObserver : public BluetoothDelegate {
public:
    // Taken so the reports written on other threads are seen to end first.
    ~ScanObserver() override { std::lock_guard g(m); }
    void onBluetoothName(const QString& name) override {
        std::lock_guard g(m);
        names << name;
    }
    void finishScanMPos() override { finished = true; }
    // Hands out a copy made under the lock, so a caller can search it while more names are being
    // reported.
    QStringList heard() {
        std::lock_guard g(m);
        return names;
    }
    std::mutex m;
    QStringList names;
    std::atomic<bool> finished{false};
};

class SerialGattTest : public BleFacadeTest {
public:
    explicit SerialGattTest(Module::Options options = {})
        : BleFacadeTest(Module::Profile::SerialGatt, withName(options)) {
        facade.setPosType(1);
        bt.setDelegate(&observer);
    }
    ~SerialGattTest() override {
        // Detached before the link ends, so the singleton holds no pointer to an observer that is
        // about to be destroyed.
        bt.setDelegate(nullptr);
        disconnectReader();
    }
    // Ends the link and waits for its report, which would otherwise reach
    // the next connection.
    void disconnectReader() {
        bt.setBluetoothAddress(QString());
        EXPECT_TRUE(test::runUntil([&] { return !bt.sensor().activePeripheral(); }));
    }
    // Static because it runs while the base class's arguments are still being built, before there
    // is a fixture object.
    static Module::Options withName(Module::Options o) {
        o.name = QStringLiteral("iPos-S1");
        return o;
    }
    void scan() {
        observer.finished = false;
        bt.scanMPos(2);
        ASSERT_TRUE(test::runUntil([&] { return observer.finished.load(); }));
        ASSERT_TRUE(moduleHeard());
    }
    // The scan's end runs on its own timer while discoveries come through the
    // radio's queue; on a busy machine the module's report can land after the
    // end.
    bool moduleHeard() {
        return test::runUntil([&] { return observer.heard().contains("iPos-S1"); });
    }
    // Scans, names the reader and lets a facade operation connect.
    void connectReader() {
        scan();
        bt.setBluetoothAddress("iPos-S1");
        // Marks the reader as present without connecting; a failure arranged after this point
        // therefore meets the operation's own connection attempt.
        facade.setPosPresent(true);
    }

    VPosBluetooth& bt = VPosBluetooth::getInstance();
    ScanObserver observer;
};

class SerialGattWideLinkTest : public SerialGattTest {
public:
    SerialGattWideLinkTest() : SerialGattTest(wide()) {}
    static Module::Options wide() {
        Module::Options o;
        // The three-byte ATT header leaves 244 bytes of a 247-byte MTU for a write, so a 64-byte
        // piece fits without being split.
        o.mtu = 247;
        return o;
    }
};

} // namespace

TEST_F(SerialGattTest, ScanEndsOneSecondEarlyAndListsNamedModules) {
    SimBleDevice::Config nameless;
    // A second device without a name is on the air during the scan, to show how it affects the
    // list.
    auto stranger = SimBleDevice::create(nameless);
    bt.scanMPos(2);
    EXPECT_FALSE(bt.getAllOnlineMPosName()) << "no names before the scan ends";
    ASSERT_TRUE(test::runUntil([&] { return observer.finished.load(); }));
    ASSERT_TRUE(moduleHeard());
    const QStringList names = *bt.getAllOnlineMPosName();
    EXPECT_TRUE(names.contains("iPos-S1"));
    EXPECT_EQ(names.count("iPos-S1"), 1);
    // Only the first device of a scan is listed without a name.
    const int listed = int(bt.sensor().peripherals().size());
    // If the nameless device is discovered first both are listed, which makes two; if the module
    // comes first, the nameless one is left out.
    EXPECT_LE(listed, 2);
    EXPECT_TRUE(observer.heard().contains("iPos-S1"));
    stranger->leave();

    bt.scanMPos(60);
    // Ending a 60 second scan by hand must show at once, so isScanned() is checked without running
    // events.
    bt.stopScan();
    EXPECT_TRUE(bt.isScanned());
}

TEST_F(SerialGattTest, IdentityTravelsOverTheModuleWholeAndTheLinkStaysUp) {
    connectReader();
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    EXPECT_TRUE(listener->allOnMain);
    EXPECT_EQ(answers(), QStringList{"id"});
    EXPECT_EQ(listener->last.value("posId"), "A1B2C3D4E5F60718");
    // The reader's answer is longer than one notification.
    EXPECT_GT(Sim::identityData(Sim::Identity()).size(), module.device().payload());
    // One request reached the reader, so the answer was put together from its notifications
    // without asking again.
    EXPECT_EQ(sim.received().size(), 1);
    EXPECT_TRUE(bt.isConnected()) << "closing a Bluetooth link only stops the wait";

    facade.getMPosInfo();
    ASSERT_TRUE(waitFor("info"));
    settle();
    EXPECT_EQ(module.device().refusedWrites(), 0);
}

TEST_F(SerialGattTest, FramesGoInPiecesThatTheLinkCarries) {
    connectReader();
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    // Taken once the identity exchange has settled, so the difference counts just the pieces of
    // the write below.
    const int before = module.dataWrites();
    bt.write(QByteArray(130, 'x'));
    sim.sync();
    // 64 + 64 + 2, the 64s as 20 + 20 + 20 + 4.
    ASSERT_TRUE(test::runUntil([&] { return module.dataWrites() - before == 9; }));
    EXPECT_EQ(module.largestDataWrite(), 20);
    EXPECT_EQ(module.device().refusedWrites(), 0);
}

TEST_F(SerialGattWideLinkTest, FramesGoInPiecesOf64WhenTheLinkTakesThem) {
    connectReader();
    facade.getMPosId();
    ASSERT_TRUE(waitFor("id"));
    settle();
    struct Row {
        int bytes;
        int pieces;
    } rows[] = {{130, 3}, {64, 1}, {10, 1}};
    // 130 bytes go as 64 + 64 + 2. Exactly 64 bytes go as one piece with no empty piece after it,
    // and 10 bytes are sent as they are, without padding.
    for (const Row& r : rows) {
        const int before = module.dataWrites();
        bt.write(QByteArray(r.bytes, 'x'));
        ASSERT_TRUE(test::runUntil([&] { return module.dataWrites() - before == r.pieces; }))
            << r.bytes;
    }
    EXPECT_EQ(module.largestDataWrite(), 64);
}

TEST_F(SerialGattTest, FailuresEndInOneAnswer) {
    struct Row {
        const char* what;
        std::function<void(SerialGattTest&)> arrange;
        // Left empty where the row asks for a single answer without fixing which one it is.
        QString answer;
    } rows[] = {
        {"failed connection", [](SerialGattTest& t) { t.module.device().failConnections(1000); },
         "no reader"},
        {"drop mid-exchange",
         [](SerialGattTest& t) {
             Sim::Cue cue;
             cue.silent = true;
             t.sim.pushCue(cue);
             t.sim.setResponder([&t](const QByteArray&) -> std::optional<QByteArray> {
                 t.module.device().drop();
                 return QByteArray();
             });
         },
         ""},
        {"garbage",
         [](SerialGattTest& t) {
             t.sim.setResponder([](const QByteArray&) -> std::optional<QByteArray> {
                 return QByteArray::fromHex("4d0003ffffffff00112233");
             });
         },
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        {
            std::lock_guard g(listener->mutex);
            listener->lines.clear();
        }
        connectReader();
        // Comes after connectReader(), whose scan needs a working module, and before the operation
        // that opens the link.
        r.arrange(*this);
        facade.getMPosId();
        ASSERT_TRUE(test::runUntil([&] { return !answers().isEmpty(); }, 20000));
        settle();
        EXPECT_EQ(answers().size(), 1) << answers().join(',').toStdString();
        if (!r.answer.isEmpty()) {
            EXPECT_EQ(answers().first(), r.answer);
        }
        sim.setResponder(nullptr);
        // The failure setting belongs to the module, which all rows share, so it is cleared before
        // the next row connects.
        module.device().failConnections(0);
        disconnectReader();
    }
}

TEST(BTBLEGATTTest, AFreshScanListsNoModuleAnEarlierScanFoundBeforeItLeft) {
    useSimulatedRadio();
    struct Heard : BTSmartSensorDelegate {
        void peripheralFound(const BlePeripheralPtr&) override { ++found; }
        std::atomic<int> found{0};
    } heard;
    // Declared before the sensor that uses it, so the queue is destroyed after the sensor.
    SerialQueue queue("serial-gatt-test");
    BTBLEGATT sensor(&heard);
    sensor.setup(&queue);
    auto left = std::make_unique<Module>(Module::Profile::SerialGatt,
                                         SerialGattTest::withName(Module::Options()));
    // The queue is held so the first scan's discovery is still waiting when
    // the module leaves and another of the same name comes.
    std::promise<void> hold;
    // share() turns the move-only future into a copyable one, which lets the lambda holding it be
    // copied.
    queue.async([held = hold.get_future().share()] { held.wait(); });
    sensor.findPosPeripherals(2);
    // Called by hand so the first scan's timer step takes place before the module leaves, with no
    // real waiting.
    sensor.scanTimer();
    left->device().leave();
    Module twin(Module::Profile::SerialGatt, SerialGattTest::withName(Module::Options()));
    sensor.findPosPeripherals(2);
    hold.set_value();
    ASSERT_TRUE(test::runUntil([&] { return heard.found.load() > 0; }));
    // The empty task runs behind whatever is already queued, so a stale discovery waiting there is
    // handled before the list and the count are read.
    queue.sync([] {});
    const QList<BlePeripheralPtr> listed = sensor.peripherals();
    ASSERT_EQ(listed.size(), 1);
    // Both modules carry the same name, so the identifier is what tells the twin from the one that
    // left.
    EXPECT_EQ(listed[0]->identifier(), twin.device().identifier())
        << "the module that left is listed ahead of the one on the air";
    EXPECT_EQ(heard.found.load(), 1);
    sensor.scanTimer();
}
