/*
 * Runs the link to one Bluetooth LE peripheral: a base class keeps the peripheral and its link
 * state, and a derived class picks out the serial and battery characteristics and moves the bytes.
 * After connect() asks for the link, start() announces CONNECTED and the derived class begins
 * discovery, which goes from services to characteristics to notifications. Incoming values are
 * stored first and then announced to the delegate; outgoing data is cut into pieces. The
 * peripheral, service and characteristic pointers and the received bytes are guarded by one mutex,
 * which is released before calls that may lead back here.
 */
#include "reader/ipos-ble/BLEService.h"

#include "platform/foundation/Log.h"
#include "reader/ipos-ble/LeDiscovery.h"

namespace zorv::ipos {

namespace {
QString nameOf(const BlePeripheralPtr& p) {
    return p ? p->name().value_or(QString()) : QString();
}
} // namespace

// The state value is the index into the names, so their order must follow the state constants: 3
// gives "CONNECTED", while -1 or 6 gives "UNKNOWN".
QString BLEService::stateString(int state) {
    static const char* const names[] = {"NOT_INIT",  "INIT",           "CONNECTING",
                                        "CONNECTED", "CONNECT_FAILED", "DISCONNECTED"};
    if (state < 0 || state >= int(std::size(names)))
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(names[state]);
}

// The peripheral holds a plain pointer to this object as its delegate; clearing it keeps later
// radio reports from reaching a destroyed object.
BLEService::~BLEService() {
    if (BlePeripheralPtr p = servicePeripheral())
        p->setDelegate(nullptr);
}

// Hands out a copy taken under the lock, so a caller goes on with one peripheral even if another
// thread replaces or drops the field meanwhile.
BlePeripheralPtr BLEService::servicePeripheral() const {
    std::lock_guard guard(mutex_);
    return servicePeripheral_;
}

BleServicePtr BLEService::innerService() const {
    std::lock_guard guard(mutex_);
    return innerService_;
}

// Compares the object's address, not its name. With no peripheral held nothing matches, so reports
// that arrive after reset() or dropPeripheral() are ignored.
bool BLEService::isOurs(const BlePeripheral& peripheral) const {
    std::lock_guard guard(mutex_);
    return servicePeripheral_.get() == &peripheral;
}

// The field is set before the delegate, so a report that comes at once already passes isOurs().
// Null is accepted and just empties the field.
void BLEService::setServicePeripheral(const BlePeripheralPtr& peripheral) {
    {
        std::lock_guard guard(mutex_);
        servicePeripheral_ = peripheral;
    }
    if (peripheral)
        peripheral->setDelegate(this);
}

void BLEService::connect() {
    const BlePeripheralPtr p = servicePeripheral();
    const bool connected = p && p->state() == BlePeripheralState::Connected;
    zlog(LogArea::IPos).noquote() << QStringLiteral("try to connect peripheral:%1. isconnected:%2.")
                                         .arg(nameOf(p))
                                         .arg(connected);
    if (p && !connected) {
        // Announced before asking: the radio's report of the link may run on
        // the main thread before this call returns, and must not be undone.
        changeState(CONNECTING);
        LeDiscovery::sharedInstance().connectPeripheral(p);
    }
}

void BLEService::disconnect() {
    const BlePeripheralPtr p = servicePeripheral();
    const bool connected = p && p->state() == BlePeripheralState::Connected;
    zlog(LogArea::IPos).noquote() << QStringLiteral(
                                         "try to disconnect peripheral:%1. isconnected:%2.")
                                         .arg(nameOf(p))
                                         .arg(connected);
    // A connection still being made is cancelled as well: left alone it
    // would come up after the caller gave it up.
    if (p && p->state() != BlePeripheralState::Disconnected)
        LeDiscovery::sharedInstance().disconnectPeripheral(p);
}

void BLEService::start() {
    changeState(CONNECTED);
}

// Lets go of the peripheral without asking the radio to disconnect. INIT is announced only if one
// was held, so a second reset in a row is silent. The announcement comes after the lock is
// released, because changeState() reads the peripheral under the same mutex.
void BLEService::reset() {
    BlePeripheralPtr was;
    {
        std::lock_guard guard(mutex_);
        was = std::move(servicePeripheral_);
    }
    if (was)
        changeState(INIT);
}

// Like reset(), but the state stays as it was and the delegate hears nothing.
void BLEService::dropPeripheral() {
    std::lock_guard guard(mutex_);
    servicePeripheral_.reset();
}

// The exchange yields the old state and stores the new one in a single step, so the log shows the
// true transition even when threads race. The delegate is called on the caller's thread, also when
// the state is set to the value it already had.
void BLEService::changeState(int state) {
    const int old = state_.exchange(state);
    zlog(LogArea::IPos).noquote() << QStringLiteral(
                                         "Peripheral %1 state changed. from %2 changed to %3.")
                                         .arg(nameOf(servicePeripheral()), stateString(old),
                                              stateString(state));
    if (BLEServiceDelegate* d = delegate())
        d->serviceDidStateChanged(*this);
}

// The base class recognises no service, so discovery ends after the service list unless a derived
// class overrides this.
bool BLEService::isKindOfService(const BleService&) const {
    return false;
}
bool BLEService::isBatteryService(const BleService&) const {
    return false;
}
bool BLEService::isInterestedInPeripheralWithName(const std::optional<QString>&,
                                                  const QStringList&) const {
    return true;
}
void BLEService::didDiscoveryCharacteristic(const BleCharacteristicPtr& c) {
    zlog(LogArea::IPos) << "BLEService did discovery a characteristic:" << c->uuid().toString();
}
void BLEService::didUpdateCharacteristicValue(const BleCharacteristicPtr& c) {
    zlog(LogArea::IPos) << "characteristic" << c->uuid().toString() << "'s value updated.";
}

void BLEService::didDiscoverServices(BlePeripheral& peripheral, const BleResult& error) {
    zlog(LogArea::IPos) << "didDiscoveryServices";
    if (!isOurs(peripheral)) {
        zlog(LogArea::IPos) << "Wrong peripheral";
        return;
    }
    if (error) {
        zlog(LogArea::IPos) << "Error :" << error->description;
        return;
    }
    BleServicePtr inner;
    for (const BleServicePtr& s : peripheral.services()) {
        zlog(LogArea::IPos) << "service uuid is" << s->uuid().toString();
        if (isKindOfService(*s))
            inner = s; // the last one listed wins
        else
            isBatteryService(*s);
    }
    {
        // Stored before the characteristics are asked for, since didDiscoverCharacteristics()
        // accepts an answer only for a service it finds here. With no match the field becomes null
        // and discovery stops.
        std::lock_guard guard(mutex_);
        innerService_ = inner;
    }
    if (inner)
        peripheral.discoverCharacteristics({}, inner);
}

void BLEService::didDiscoverCharacteristics(BlePeripheral& peripheral, const BleServicePtr& service,
                                            const BleResult& error) {
    zlog(LogArea::IPos) << "didDiscoverCharacteristicsForService";
    if (!isOurs(peripheral)) {
        zlog(LogArea::IPos) << "Wrong peripheral.";
        return;
    }
    {
        // The lock covers only the comparison: the handler called in the loop below takes the same
        // mutex in the derived class.
        std::lock_guard guard(mutex_);
        if (service != innerService_ && service != batteryService_) {
            zlog(LogArea::IPos) << "Wrong service.";
            return;
        }
    }
    if (error) {
        zlog(LogArea::IPos) << "Error occur:" << error->description;
        return;
    }
    for (const BleCharacteristicPtr& c : service->characteristics())
        didDiscoveryCharacteristic(c);
}

void BLEService::didUpdateValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                                const BleResult& error) {
    if (!isOurs(peripheral)) {
        zlog(LogArea::IPos) << "Wrong peripheral.";
        return;
    }
    // An error object with code 0 counts as success here, unlike in the discovery reports, where
    // the presence of an error is enough to stop.
    if (error && error->code != 0) {
        zlog(LogArea::IPos) << "Error occur:" << error->description;
        return;
    }
    if (c->value().isEmpty())
        return;
    // The value is stored before the delegate is told, so a delegate that calls revData() on this
    // report gets the new bytes.
    didUpdateCharacteristicValue(c);
    if (BLEServiceDelegate* d = delegate())
        d->serviceDidUpdated(*this, c);
}

void BLEService::didWriteValue(BlePeripheral&, const BleCharacteristicPtr&, const BleResult&) {}
void BLEService::didUpdateNotificationState(BlePeripheral&, const BleCharacteristicPtr&,
                                            const BleResult&) {}

// --- the serial service ---

std::atomic<bool> BLEGATTService::isIVT{false};

namespace {
const BleUuid KeyService = BleUuid::fromString("ff00");
const BleUuid ReaderService = BleUuid::fromString("ffe0");
const BleUuid BatteryService = BleUuid::fromString("180f");
const BleUuid ReadChar = BleUuid::fromString("ff01");
const BleUuid WriteChar = BleUuid::fromString("ff02");
const BleUuid ReaderChar = BleUuid::fromString("ffe1");
const BleUuid BatteryLevel = BleUuid::fromString("2a19");
} // namespace

// Filters by name only while isIVT is set, and even then a device without a name passes. A known
// text may stand anywhere in the name, in the same letter case: "IVT Server 01" passes, "ivt
// server" does not.
bool BLEGATTService::isNameVaild(const std::optional<QString>& name) const {
    if (!isIVT.load() || !name)
        return true;
    static const char* const known[] = {"IVT  Server", "IVT Server", "IVT DATA", "BlueSoleil LE",
                                        "BlueSoleil"};
    for (const char* k : known)
        if (name->contains(QLatin1String(k))) {
            zlog(LogArea::IPos) << "device interest";
            return true;
        }
    zlog(LogArea::IPos) << "device not interest";
    return false;
}

bool BLEGATTService::isKindOfService(const BleService& service) const {
    return service.uuid() == KeyService || service.uuid() == ReaderService;
}

bool BLEGATTService::isBatteryService(const BleService& service) const {
    return service.uuid() == BatteryService;
}

// Needs an accepted name and at least one of the two serial services among the advertised ids, in
// either letter case. An empty list, or the battery service alone, is not enough.
bool BLEGATTService::isInterestedInPeripheralWithName(const std::optional<QString>& name,
                                                      const QStringList& uuids) const {
    if (!isNameVaild(name))
        return false;
    return std::any_of(uuids.begin(), uuids.end(), [](const QString& u) {
        return u.compare(QLatin1String("ff00"), Qt::CaseInsensitive) == 0 ||
               u.compare(QLatin1String("ffe0"), Qt::CaseInsensitive) == 0;
    });
}

// CONNECTED is announced before discovery starts, so the delegate hears of the link while the
// characteristics may still be unknown. The peripheral is fetched afterwards, so a change the
// delegate makes on that report is respected.
void BLEGATTService::start() {
    BLEService::start();
    const BlePeripheralPtr p = servicePeripheral();
    if (p && isNameVaild(p->name()))
        p->discoverServices({KeyService, ReaderService, BatteryService});
}

void BLEGATTService::didDiscoveryCharacteristic(const BleCharacteristicPtr& c) {
    zlog(LogArea::IPos) << "GATT found a characteristic" << c->uuid().toString();
    const BlePeripheralPtr p = servicePeripheral();
    if (!p)
        return;
    // Taken after servicePeripheral(), which locks the same mutex. Branches that call the
    // peripheral unlock first, so a report arriving during the call can take it.
    std::unique_lock lock(mutex_);
    if (c->uuid() == ReadChar) {
        readCharacteristic_ = c;
        lock.unlock();
        p->setNotifyValue(true, c);
    } else if (c->uuid() == WriteChar) {
        writeCharacteristic_ = c;
    } else if (c->uuid() == ReaderChar) {
        // This one characteristic carries both directions, whereas ff01 only receives and ff02
        // only sends.
        readCharacteristic_ = c;
        writeCharacteristic_ = c;
        lock.unlock();
        p->setNotifyValue(true, c);
    } else if (c->uuid() == BatteryLevel) {
        zlog(LogArea::IPos) << "found batteryCharacteristUUID";
        batteryCharacteristic_ = c;
        lock.unlock();
        // The read fetches the present level; the notification brings later changes.
        p->readValue(c);
        p->setNotifyValue(true, c);
    }
}

// Each notification replaces the received bytes rather than adding to them, so a message spread
// over several has to be put together by the listener. The battery level is the first byte taken
// as unsigned: 0x64 is stored as 100.
void BLEGATTService::didUpdateCharacteristicValue(const BleCharacteristicPtr& c) {
    std::lock_guard guard(mutex_);
    if (c == readCharacteristic_)
        revData_ = c->value();
    else if (c == batteryCharacteristic_ && !c->value().isEmpty())
        batteryLevel_.store(quint8(c->value()[0]));
}

// Does nothing until the write characteristic has been found.
void BLEGATTService::writeData(const QByteArray& bytes) {
    const BleCharacteristicPtr c = writeCharacteristic();
    const BlePeripheralPtr p = servicePeripheral();
    if (!c || !p)
        return;
    zlog(LogArea::IPos) << "write data" << bytes.size()
                        << "bytes. characteristic uuid:" << c->uuid().toString();
    // The piece is the smaller of PieceSize and what the link takes in one write, but at least 1,
    // or the loop would never advance when the link reports 0. With a limit of 20, 45 bytes go out
    // in order as 20, 20 and 5.
    const int most =
        std::max(1, std::min(PieceSize, p->maximumWriteValueLength(BleWriteType::WithoutResponse)));
    for (qsizetype at = 0; at < bytes.size(); at += most)
        p->writeValue(bytes.mid(at, most), c, BleWriteType::WithoutResponse);
}

QByteArray BLEGATTService::revData() const {
    std::lock_guard guard(mutex_);
    return revData_;
}

BleCharacteristicPtr BLEGATTService::writeCharacteristic() const {
    std::lock_guard guard(mutex_);
    return writeCharacteristic_;
}

BleCharacteristicPtr BLEGATTService::readCharacteristic() const {
    std::lock_guard guard(mutex_);
    return readCharacteristic_;
}

} // namespace zorv::ipos
