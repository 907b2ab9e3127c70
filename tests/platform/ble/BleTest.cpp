/*
 * Exercises the simulated BLE central against simulated devices: scanning, connecting, GATT
 * requests, notifications and loss of the link. It also checks what the Qt central reports on a
 * machine without an adapter. Reports are turned into text lines by one recorder, and tests wait
 * for a given line before taking the next step, because the reports arrive asynchronously through
 * a serial queue. The order is scan, connect, discover services, discover characteristics, and
 * then use the characteristic. Radio power is a static setting, so the fixture switches it on
 * before and after each of its tests.
 */
#include "platform/ble/QtBleCentral.h"
#include "platform/ble/SimBle.h"
#include "platform/foundation/Dispatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::runUntil;

namespace {

// Records every report as a line of text, in order.
class Recorder : public BleCentralDelegate, public BlePeripheralDelegate {
public:
    void centralDidUpdateState(BleCentralState s) override {
        add("state " + QString::number(int(s)));
    }
    void didDiscoverPeripheral(const BlePeripheralPtr& p, const BleAdvertisement& ad,
                               int rssi) override {
        QStringList uuids;
        for (const BleUuid& u : ad.serviceUuids)
            uuids << u.toString();
        add(QStringLiteral("found %1 [%2] %3")
                .arg(ad.localName.value_or(QStringLiteral("-")), uuids.join(','))
                .arg(rssi));
        // add locks the same non-recursive mutex, so the lock may be taken only after it returns.
        // The order also means that once a peripheral shows up in found, its text line has been
        // recorded.
        std::lock_guard g(m);
        found.append(p);
    }
    void didConnectPeripheral(const BlePeripheralPtr&) override { add("connected"); }
    void didFailToConnectPeripheral(const BlePeripheralPtr&, const BleResult& e) override {
        // A result without an error is written as 0, so the tests can tell a plain outcome from a
        // coded one.
        add("failed " + QString::number(e ? e->code : 0));
    }
    void didDisconnectPeripheral(const BlePeripheralPtr&, const BleResult& e) override {
        add("disconnected " + QString::number(e ? e->code : 0));
    }
    void didDiscoverServices(BlePeripheral& p, const BleResult&) override {
        QStringList s;
        for (const BleServicePtr& x : p.services())
            s << x->uuid().toString();
        add("services " + s.join(','));
    }
    void didDiscoverCharacteristics(BlePeripheral&, const BleServicePtr& s,
                                    const BleResult&) override {
        QStringList l;
        for (const BleCharacteristicPtr& c : s->characteristics())
            l << c->uuid().toString();
        add("characteristics " + l.join(','));
    }
    void didUpdateValue(BlePeripheral&, const BleCharacteristicPtr& c,
                        const BleResult& e) override {
        // Values are written as lower-case hex: the text "init" becomes 696e6974.
        add(e ? "value error " + QString::number(e->code)
              : "value " + c->uuid().toString() + " " + QString::fromLatin1(c->value().toHex()));
    }
    void didWriteValue(BlePeripheral&, const BleCharacteristicPtr&, const BleResult& e) override {
        add("written " + QString::number(e ? e->code : 0));
    }
    void didUpdateNotificationState(BlePeripheral&, const BleCharacteristicPtr& c,
                                    const BleResult&) override {
        add(QStringLiteral("notifying %1").arg(c->isNotifying()));
    }

    void add(const QString& line) {
        std::lock_guard g(m);
        lines.append(line);
    }
    QStringList snapshot() {
        std::lock_guard g(m);
        return lines;
    }
    // Matches a whole line anywhere in the history, so waiting for a line that was recorded
    // earlier succeeds at once. Tests that expect a repeat count the lines or call clear first.
    bool has(const QString& line) { return snapshot().contains(line); }
    QList<BlePeripheralPtr> peripherals() {
        std::lock_guard g(m);
        return found;
    }
    // Leaves found alone, so peripherals discovered earlier stay available.
    void clear() {
        std::lock_guard g(m);
        lines.clear();
    }

    std::mutex m;
    QStringList lines;
    QList<BlePeripheralPtr> found;
};

const BleUuid Svc = BleUuid::fromString("FFE0");
const BleUuid Data = BleUuid::fromString("FFE1");

// Builds a device that advertises FFE0 but also holds a second service, 180F. That second one lets
// the fixture show that asking for FFE0 leaves other services out of the report.
SimBleDevice::Config module(const QString& name) {
    SimBleDevice::Config c;
    c.name = name;
    c.advertisedServices = {Svc};
    c.gatt = {
        {Svc,
         {{Data,
           BleProperty::Read | BleProperty::Write | BleProperty::WriteWithoutResponse |
               BleProperty::Notify,
           "init"}}},
        {BleUuid::fromString("180F"), {{BleUuid::fromString("2A19"), BleProperty::Read, "\x50"}}}};
    return c;
}

class SimBleTest : public ::testing::Test {
protected:
    void SetUp() override { SimBleAir::setPoweredOn(true); }
    void TearDown() override {
        // The central goes before power is switched back on, so that change cannot be reported
        // through it to this test's recorder.
        central.reset();
        SimBleAir::setPoweredOn(true);
    }
    void makeCentral() { central = std::make_unique<SimBleCentral>(&rec, &queue); }
    // Scans, connects to the first device found and discovers its data characteristic.
    BleCharacteristicPtr connectAndDiscover() {
        // Every wait below looks for a line in the whole history, so this is meant to run once per
        // recorder, before any other connection.
        makeCentral();
        central->scanForPeripherals({});
        EXPECT_TRUE(runUntil([&] { return !rec.peripherals().isEmpty(); }));
        peripheral = rec.peripherals().first();
        // Set before connecting, so that the later discovery and value reports have somewhere to
        // go.
        peripheral->setDelegate(&rec);
        central->connect(peripheral);
        EXPECT_TRUE(runUntil([&] { return rec.has("connected"); }));
        // The exact line "services FFE0" would not match if 180F were reported too.
        peripheral->discoverServices({Svc});
        EXPECT_TRUE(runUntil([&] { return rec.has("services FFE0"); }));
        peripheral->discoverCharacteristics({}, peripheral->services().first());
        EXPECT_TRUE(runUntil([&] { return rec.has("characteristics FFE1"); }));
        // Both lists hold a single entry here, so first is the data characteristic.
        return peripheral->services().first()->characteristics().first();
    }

    Recorder rec;
    SerialQueue queue{"test.ble"};
    std::unique_ptr<SimBleCentral> central;
    BlePeripheralPtr peripheral;
};

} // namespace

TEST(BleUuidTest, ShortAndLongFormsOfTheBaseAreOneUuid) {
    struct Row {
        const char* a;
        const char* b;
        bool equal;
        const char* text;
    } rows[] = {
        {"180A", "0000180a-0000-1000-8000-00805f9b34fb", true, "180A"},
        {"ff00", "FF00", true, "FF00"},
        {"0xFFE0", "ffe0", true, "FFE0"},
        {"FFE0", "FFE1", false, "FFE0"},
        {"49535343-fe7d-4ae5-8fa9-9fafd205e455", "49535343-FE7D-4AE5-8FA9-9FAFD205E455", true,
         "49535343-FE7D-4AE5-8FA9-9FAFD205E455"},
        {"49535343-FE7D-4AE5-8FA9-9FAFD205E455", "FE7D", false,
         "49535343-FE7D-4AE5-8FA9-9FAFD205E455"},
    };
    // Only the left side is checked for its text: a 16-bit value is printed as four capitals, even
    // when it was given in lower case or with 0x in front.
    for (const Row& r : rows) {
        const BleUuid a = BleUuid::fromString(r.a);
        EXPECT_EQ(a == BleUuid::fromString(r.b), r.equal) << r.a << " " << r.b;
        EXPECT_EQ(a.toString(), r.text);
    }
    // A short form keeps just its two bytes, 18 0A, and is not widened to 16.
    EXPECT_EQ(BleUuid::fromString("180A").data(), QByteArray::fromHex("180A"));
    // Covers empty text, three and five digits, letters outside hex and a long form that lacks its
    // last group; these all have to give a null UUID.
    for (const char* bad : {"", "18A", "180AB", "zzzz", "49535343-FE7D-4AE5-8FA9"})
        EXPECT_TRUE(BleUuid::fromString(bad).isNull()) << bad;
}

TEST_F(SimBleTest, ScanReportsEachAdvertiserOncePerScanWithItsAdvertisement) {
    auto a = SimBleDevice::create(module("READER-A"));
    SimBleDevice::Config plain;
    plain.advertisedServices = {BleUuid::fromString("180D")};
    auto b = SimBleDevice::create(plain);
    makeCentral();
    ASSERT_TRUE(runUntil([&] { return rec.has("state 5"); }));

    central->scanForPeripherals({Svc});
    ASSERT_TRUE(runUntil([&] { return rec.has("found READER-A [FFE0] -55"); }));
    // Joins while the scan is running and has to be reported without a new scan.
    auto late = SimBleDevice::create(module("READER-C"));
    ASSERT_TRUE(runUntil([&] { return rec.has("found READER-C [FFE0] -55"); }));
    // An empty block on the serial queue returns once the work queued before it is done, so a
    // repeated report already waiting there would be counted below.
    queue.sync([] {});
    EXPECT_EQ(rec.snapshot().filter("found").size(), 2); // the filter kept b out, no repeats

    central->stopScan();
    central->scanForPeripherals({});
    // Two lines come from the first scan and three from this one, which has no filter and reports
    // the two known devices afresh.
    ASSERT_TRUE(runUntil([&] { return rec.snapshot().filter("found").size() == 5; }));
    // This device was given no name, so the recorder writes a dash.
    EXPECT_TRUE(rec.has("found - [180D] -55"));
    // connectAndDiscover takes the first device it finds, so a device still present could be
    // picked up by a later test.
    a->leave();
    b->leave();
    late->leave();
}

TEST_F(SimBleTest, GattRequestsAndNotificationsKeepTheLinkLimits) {
    auto dev = SimBleDevice::create(module("READER"));
    QList<QByteArray> written;
    std::mutex m;
    // The lock allows for the handler running on another thread than the test.
    dev->setWriteHandler([&](const BleUuid&, const QByteArray& v, BleWriteType) {
        std::lock_guard g(m);
        written.append(v);
    });
    BleCharacteristicPtr data = connectAndDiscover();
    EXPECT_EQ(peripheral->maximumWriteValueLength(BleWriteType::WithoutResponse), 20);
    EXPECT_EQ(peripheral->maximumWriteValueLength(BleWriteType::WithResponse), 512);

    peripheral->readValue(data);
    // This is the initial value "init" in hex.
    ASSERT_TRUE(runUntil([&] { return rec.has("value FFE1 696e6974"); }));

    EXPECT_FALSE(dev->notify(Data, "early")); // nobody subscribed yet
    peripheral->setNotifyValue(true, data);
    ASSERT_TRUE(runUntil([&] { return rec.has("notifying 1"); }));
    EXPECT_TRUE(dev->notify(Data, QByteArray(20, 'x')));
    EXPECT_FALSE(dev->notify(Data, QByteArray(21, 'x'))); // over the payload
    // The letter x is 0x78, so 20 of them are "78" repeated 20 times. The replace makes 80
    // characters from 40 and left keeps the first 40.
    ASSERT_TRUE(runUntil(
        [&] { return rec.has("value FFE1 " + QString(40, 'x').replace("x", "78").left(40)); }));

    // The four writes sit on both sides of the two limits: 20 passes and 21 does not without a
    // response, 512 passes and 513 does not with one.
    peripheral->writeValue(QByteArray(20, 'a'), data, BleWriteType::WithoutResponse);
    peripheral->writeValue(QByteArray(21, 'b'), data, BleWriteType::WithoutResponse);
    peripheral->writeValue(QByteArray(512, 'c'), data, BleWriteType::WithResponse);
    peripheral->writeValue(QByteArray(513, 'd'), data, BleWriteType::WithResponse);
    ASSERT_TRUE(runUntil([&] { return rec.has("written 13"); }));
    // Writes without a response give no report, so the refused 21-byte write leaves no line here.
    // The two lines are 0 for 512 bytes and 13 for 513.
    EXPECT_EQ(rec.snapshot().filter("written").size(), 2);
    EXPECT_TRUE(rec.has("written 0"));
    // Of the two writes that were too long, just one is counted by the device.
    EXPECT_EQ(dev->refusedWrites(), 1);
    std::lock_guard g(m);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0], QByteArray(20, 'a'));
    EXPECT_EQ(written[1].size(), 512);
    dev->leave();
}

TEST_F(SimBleTest, DropsFailuresAndPowerOffEndTheLink) {
    auto dev = SimBleDevice::create(module("READER"));
    connectAndDiscover();
    // Loss from the device's side carries the code 7, unlike the cancel further down, which
    // carries none.
    dev->drop();
    ASSERT_TRUE(runUntil([&] { return rec.has("disconnected 7"); }));
    EXPECT_EQ(peripheral->state(), BlePeripheralState::Disconnected);

    // The argument is a count: the next attempt fails with code 10 and the one after it succeeds.
    dev->failConnections(1);
    central->connect(peripheral);
    ASSERT_TRUE(runUntil([&] { return rec.has("failed 10"); }));
    central->connect(peripheral);
    // The connection made by connectAndDiscover is already in the history, so this one is the
    // second.
    ASSERT_TRUE(runUntil([&] { return rec.snapshot().count("connected") == 2; }));
    central->cancelConnection(peripheral);
    // Ending the link on request is no error, hence 0.
    ASSERT_TRUE(runUntil([&] { return rec.has("disconnected 0"); }));

    central->connect(peripheral);
    ASSERT_TRUE(runUntil([&] { return rec.snapshot().count("connected") == 3; }));
    // Empties the history so that the final comparison sees nothing but what follows the loss of
    // power.
    rec.clear();
    SimBleAir::setPoweredOn(false);
    ASSERT_TRUE(runUntil([&] { return rec.has("state 4"); }));
    // Lets work queued so far finish, so that a disconnect report behind the state line would show
    // up and fail the comparison.
    queue.sync([] {});
    // The platform reports only its state: the link is gone without a word.
    EXPECT_EQ(rec.snapshot(), QStringList{"state 4"});
    EXPECT_FALSE(dev->isConnected());
    dev->leave();
}

TEST(QtBleTest, WithoutAnAdapterTheCentralSaysUnsupportedOnceAndNothingHangs) {
    Recorder rec;
    SerialQueue queue("test.qtble");
    {
        QtBleCentral central(&rec, &queue);
        ASSERT_TRUE(runUntil([&] { return !rec.snapshot().isEmpty(); }));
        central.scanForPeripherals({});
        // The simulated central shares the recorder and serves to obtain a real peripheral object
        // that the Qt central has not discovered.
        auto stranger = std::make_shared<SimBleCentral>(&rec, &queue);
        central.connect(nullptr);
        // A peripheral this central never found cannot be connected.
        auto dev = SimBleDevice::create(module("X"));
        stranger->scanForPeripherals({});
        ASSERT_TRUE(runUntil([&] { return !rec.peripherals().isEmpty(); }));
        central.connect(rec.peripherals().first());
        // The refusal arrives as an ordinary connection failure, with the same code as a simulated
        // one.
        ASSERT_TRUE(runUntil([&] { return rec.has("failed 10"); }));
        stranger.reset();
        dev->leave();
        // Placed after the refusal checks, so those run with an adapter as well; only the checks
        // of the state and scan reports below are skipped.
        if (central.state() != BleCentralState::Unsupported)
            GTEST_SKIP() << "this machine has a Bluetooth adapter";
        queue.sync([] {});
        EXPECT_EQ(rec.snapshot().filter("state").size(), 2); // Qt's once, the sim's once
        EXPECT_TRUE(rec.has("state 2"));
        // The single report belongs to the simulated central's scan; the Qt central's own scan,
        // started earlier, must add none.
        EXPECT_EQ(rec.snapshot().filter("found X").size(), 1);
    }
}
