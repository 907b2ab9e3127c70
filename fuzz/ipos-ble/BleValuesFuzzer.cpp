// Values and names that reach the Bluetooth LE transports from the air, with
// no radio behind them. Input: a selector byte (which characteristic the value
// comes from, whether a custom serial service is configured), a length byte and
// that many bytes of UUID text, then the value.
// - A UUID text read as a UUID reads back to the same UUID in every form.
// - An advertisement's service list gives one entry per UUID: its first two
//   bytes in lower-case hex.
// - The two-mode central hands each value to exactly the callback of its
//   characteristic: device-information texts as UTF-8 text, data unchanged and
//   only from the service configured for data.
// - The serial service reads the battery level from the first byte and keeps
//   the reader's data as it came.
#include "platform/ble/BleCentral.h"
#include "platform/ble/BleGatt.h"
#include "platform/ble/BlePeripheral.h"
#include "platform/ble/BleUuid.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "reader/ipos-ble/BLEService.h"
#include "reader/ipos-ble/CBController.h"
#include "reader/ipos-ble/LeDiscovery.h"
#include "reader/ipos-ble/MyPeripheral.h"

#include <QVariant>
#include <cstdlib>

using namespace zorv;
using namespace zorv::ipos;

namespace {

// A peripheral that is only talked about: every request to the radio is dropped.
class QuietPeripheral : public BlePeripheral {
public:
    QuietPeripheral() : BlePeripheral(QStringLiteral("fuzz"), QStringLiteral("fuzz"), nullptr) {}
    void discoverServices(const QList<BleUuid>&) override {}
    void discoverCharacteristics(const QList<BleUuid>&, const BleServicePtr&) override {}
    void readValue(const BleCharacteristicPtr&) override {}
    void writeValue(const QByteArray&, const BleCharacteristicPtr&, BleWriteType) override {}
    void setNotifyValue(bool, const BleCharacteristicPtr&) override {}
    int maximumWriteValueLength(BleWriteType) const override { return 20; }
};

// What the module reported, by callback.
class Recorder : public MyPeripheralDelegate {
public:
    QStringList calls;
    QList<QVariant> values;
    void note(const char* call, const QVariant& value) {
        calls << QString::fromLatin1(call);
        values << value;
    }
    void didReceiveTransparentData(MyPeripheral&, const QByteArray& d) override { note("data", d); }
    void didUpdateManufactureName(MyPeripheral&, const QString& t, const BleResult&) override {
        note("2A29", t);
    }
    void didUpdateModelNumber(MyPeripheral&, const QString& t, const BleResult&) override {
        note("2A24", t);
    }
    void didUpdateSerialNumber(MyPeripheral&, const QString& t, const BleResult&) override {
        note("2A25", t);
    }
    void didUpdateHardwareRevision(MyPeripheral&, const QString& t, const BleResult&) override {
        note("2A27", t);
    }
    void didUpdateFirmwareRevision(MyPeripheral&, const QString& t, const BleResult&) override {
        note("2A26", t);
    }
    void didUpdateSoftwareRevision(MyPeripheral&, const QString& t, const BleResult&) override {
        note("2A28", t);
    }
    void didUpdateSystemId(MyPeripheral&, const QByteArray& d, const BleResult&) override {
        note("2A23", d);
    }
    void didUpdateIEEE_11073_20601(MyPeripheral&, const QByteArray& d, const BleResult&) override {
        note("2A2A", d);
    }
    void didReceiveMemoryAddress(MyPeripheral&, const QByteArray&, qint16,
                                 const QByteArray&) override {}
    void didUpdateConnectionParameterStatus(MyPeripheral&, bool, quint16, quint16,
                                            quint16) override {}
};

const QString kTransService = QStringLiteral("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
const QString kTransTx = QStringLiteral("49535343-1E4D-4BD9-BA61-23C647249616");
const QString kCustomService = QStringLiteral("FFF0");
const QString kCustomTx = QStringLiteral("FFF1");

struct Route {
    const char* service;
    const char* characteristic;
    const char* call; // the one callback expected, or null for none
    bool text;
};
// The characteristics a value may come from, and where it must land. The
// standard data characteristic only counts while no custom service is set.
const Route kRoutes[] = {
    {"180A", "2A29", "2A29", true},
    {"180A", "2A24", "2A24", true},
    {"180A", "2A25", "2A25", true},
    {"180A", "2A27", "2A27", true},
    {"180A", "2A26", "2A26", true},
    {"180A", "2A28", "2A28", true},
    {"180A", "2A23", "2A23", false},
    {"180A", "2A2A", "2A2A", false},
    {"180A", "FFF1", nullptr, false},
    {"49535343-FE7D-4AE5-8FA9-9FAFD205E455", "49535343-1E4D-4BD9-BA61-23C647249616", "data", false},
    {"49535343-FE7D-4AE5-8FA9-9FAFD205E455", "49535343-6DAA-4D02-ABF6-19569ACA69FE", nullptr,
     false},
    {"49535343-FE7D-4AE5-8FA9-9FAFD205E455", "49535343-ACA3-481C-91EC-D85E28A60318", nullptr,
     false},
    {"FFF0", "FFF1", "data", false},
    {"FFF0", "FFF2", nullptr, false},
    {"180F", "2A19", nullptr, false},
};

void checkUuidText(const QString& text) {
    const BleUuid u = BleUuid::fromString(text);
    if (u.isNull())
        return;
    const QString shown = u.toString();
    if ((u.data().size() != 2 && u.data().size() != 16) || u.full().size() != 16 ||
        shown != shown.toUpper() || BleUuid::fromString(shown) != u ||
        BleUuid::fromString(shown).toString() != shown || BleUuid::fromBytes(u.data()) != u)
        std::abort();
}

void checkAdvertisement(const QByteArray& value) {
    BleAdvertisement ad;
    QStringList expected;
    // Pieces of 2 and 16 bytes in turn, as the value allows.
    qsizetype at = 0;
    for (bool shortForm = true; at < value.size(); shortForm = !shortForm) {
        const qsizetype n = shortForm ? 2 : 16;
        const BleUuid u = BleUuid::fromBytes(value.mid(at, n));
        at += n;
        ad.serviceUuids << u;
        if (!u.isNull())
            expected << QString::fromLatin1(u.data().left(2).toHex());
    }
    if (LeDiscovery::getAdvertiseUUIDs(ad) != expected)
        std::abort();
}

void checkCentral(const Route& route, bool custom, const QByteArray& value) {
    static SerialQueue queue("fuzz-ble");
    CBController central(&queue, [] { return IPosTiming(); });
    if (custom)
        central.configureTransparentServiceUUID(kCustomService, kCustomTx, std::nullopt);
    const auto peripheral = std::make_shared<QuietPeripheral>();
    // Seen on the air, then connected: the module the scan made is the one
    // the connection keeps.
    central.didDiscoverPeripheral(peripheral, BleAdvertisement{QStringLiteral("fuzz"), {}}, -40);
    central.didConnectPeripheral(peripheral);
    const MyPeripheralPtr module = [&] {
        for (const MyPeripheralPtr& m : central.devicesList())
            if (m->peripheral() == peripheral)
                return m;
        return MyPeripheralPtr();
    }();
    if (!module)
        std::abort(); // a connected peripheral with no module of its own
    Recorder recorder;
    module->setDeviceInfoDelegate(&recorder);
    module->setTransDataDelegate(&recorder);
    module->setProprietaryDelegate(&recorder);
    const auto service = std::make_shared<BleService>(
        BleUuid::fromString(QString::fromLatin1(route.service)), peripheral);
    const auto characteristic = std::make_shared<BleCharacteristic>(
        BleUuid::fromString(QString::fromLatin1(route.characteristic)),
        BleProperty::Read | BleProperty::Notify, service);
    service->setCharacteristics({characteristic});
    characteristic->setValue(value);
    central.didUpdateValue(*peripheral, characteristic, std::nullopt);

    const QString serviceText = QString::fromLatin1(route.service);
    const bool dataFromTheOtherService =
        route.call && QLatin1String(route.call) == QLatin1String("data") &&
        (custom ? serviceText != kCustomService : serviceText != kTransService);
    const char* expected = dataFromTheOtherService ? nullptr : route.call;
    if (!expected) {
        if (!recorder.calls.isEmpty())
            std::abort(); // a value landed where it does not belong
        return;
    }
    if (recorder.calls != QStringList{QString::fromLatin1(expected)})
        std::abort();
    const QVariant got = recorder.values.front();
    if (route.text ? got.toString() != QString::fromUtf8(value) : got.toByteArray() != value)
        std::abort(); // the value changed on the way
}

void checkSerialService(const QByteArray& value) {
    const auto peripheral = std::make_shared<QuietPeripheral>();
    const auto service = std::make_shared<BleService>(BleUuid::fromString("ff00"), peripheral);
    const auto battery = std::make_shared<BleCharacteristic>(BleUuid::fromString("2a19"),
                                                             BleProperty::Read, service);
    const auto read = std::make_shared<BleCharacteristic>(BleUuid::fromString("ff01"),
                                                          BleProperty::Notify, service);
    BLEGATTService gatt;
    gatt.setServicePeripheral(peripheral);
    gatt.didDiscoveryCharacteristic(battery);
    gatt.didDiscoveryCharacteristic(read);
    battery->setValue(value);
    gatt.didUpdateValue(*peripheral, battery, std::nullopt);
    if (gatt.batteryLevel() != (value.isEmpty() ? 0 : int(quint8(value[0]))))
        std::abort();
    read->setValue(value);
    gatt.didUpdateValue(*peripheral, read, std::nullopt);
    if (!value.isEmpty() && gatt.revData() != value)
        std::abort();
    gatt.dropPeripheral();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    BleCentral::setBackend(BleCentral::Backend::Simulated);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const Route& route = kRoutes[(data[0] & 0x7F) % std::size(kRoutes)];
    const bool custom = data[0] & 0x80;
    const size_t textLength = std::min<size_t>(data[1], size - 2);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(textLength));
    const QByteArray value(reinterpret_cast<const char*>(data + 2 + textLength),
                           qsizetype(size - 2 - textLength));
    checkUuidText(text);
    checkAdvertisement(value);
    checkCentral(route, custom, value);
    checkSerialService(value);
    return 0;
}
