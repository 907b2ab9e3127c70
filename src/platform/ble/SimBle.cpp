/*
 * Simulates Bluetooth LE inside the process: devices and centrals register in shared lists, and
 * one recursive mutex guards the links, subscriptions and power switch that join them. A scan
 * walks the devices and reports matches, a connect ties a device to one central and one peripheral
 * object, and requests on that peripheral act directly on the device. Outcomes are posted through
 * report() to the delegates, while link state changes at once under the lock. Read, write and
 * connect handlers have a mutex of their own and are copied out, then called after the locks taken
 * here are released.
 */
#include "platform/ble/SimBle.h"

#include "platform/foundation/Log.h"

#include <QUuid>

namespace zorv {

namespace {
const BleError NotConnected{6, QStringLiteral("The device is not connected.")};
const BleError Disconnected{7, QStringLiteral("The specified device has disconnected from us.")};
const BleError NotPermitted{3, QStringLiteral("The operation is not permitted.")};
const BleError InvalidLength{13, QStringLiteral("The value's length is invalid.")};
const BleError ConnectionFailed{10, QStringLiteral("The connection has failed unexpectedly.")};

using Lock = std::lock_guard<std::recursive_mutex>;
} // namespace

// A simulated device as one central sees it.
class SimBlePeripheral : public BlePeripheral {
public:
    // Keeps a plain pointer to the central, so the central's destructor has to call centralGone()
    // on its peripherals; one that outlives it then ignores requests.
    SimBlePeripheral(const SimBleDevicePtr& device, SimBleCentral& central)
        : BlePeripheral(device->identifier(), device->config_.name, central.delivery()),
          device_(device), central_(&central) {}

    void centralGone() { central_ = nullptr; }

    // Adds to the services already found instead of replacing them, so objects a caller holds stay
    // in the list and a repeat makes no duplicates. Discovering A and then filtering for B leaves
    // A and B. A filter that matches nothing still reports success.
    void discoverServices(const QList<BleUuid>& filter) override {
        Lock lock(SimBleAir::mutex());
        SimBleDevicePtr d = linked();
        if (!d)
            return;
        QList<BleServicePtr> kept = services();
        for (const SimGattService& s : d->config_.gatt) {
            if (!filter.isEmpty() && !filter.contains(s.uuid))
                continue;
            const bool known = std::any_of(kept.begin(), kept.end(), [&](const BleServicePtr& k) {
                return k->uuid() == s.uuid;
            });
            if (!known)
                kept.append(std::make_shared<BleService>(s.uuid, shared_from_this()));
        }
        setServices(kept);
        // The captured shared pointer keeps this peripheral alive until the report has run.
        report([self = shared_from_this()](BlePeripheralDelegate& del) {
            del.didDiscoverServices(*self, std::nullopt);
        });
    }

    // Merges into the service's list by UUID as discoverServices does. A service the device's
    // table does not hold leaves the list as it was, yet the delegate is still told without an
    // error.
    void discoverCharacteristics(const QList<BleUuid>& filter,
                                 const BleServicePtr& service) override {
        Lock lock(SimBleAir::mutex());
        SimBleDevicePtr d = linked();
        if (!d || !service)
            return;
        QList<BleCharacteristicPtr> list = service->characteristics();
        for (const SimGattService& s : d->config_.gatt) {
            if (s.uuid != service->uuid())
                continue;
            for (const SimGattCharacteristic& c : s.characteristics) {
                if (!filter.isEmpty() && !filter.contains(c.uuid))
                    continue;
                const bool known = std::any_of(list.begin(), list.end(),
                                               [&](const auto& k) { return k->uuid() == c.uuid; });
                if (!known)
                    list.append(std::make_shared<BleCharacteristic>(c.uuid, c.properties, service));
            }
            // Only the first table entry with this UUID is used.
            break;
        }
        service->setCharacteristics(list);
        report([self = shared_from_this(), service](BlePeripheralDelegate& del) {
            del.didDiscoverCharacteristics(*self, service, std::nullopt);
        });
    }

    void readValue(const BleCharacteristicPtr& c) override {
        SimBleDevicePtr d;
        {
            // The lock covers the link check alone: d->read() may run the read handler, which is
            // called with no lock held. The local shared pointer keeps the device alive meanwhile.
            Lock lock(SimBleAir::mutex());
            d = linked();
        }
        if (!d || !c)
            return;
        if (!c->has(BleProperty::Read)) {
            reportValue(c, std::nullopt, NotPermitted);
            return;
        }
        // When neither the handler nor the table has an answer, read() gives none; the
        // characteristic then keeps its old value and the delegate still hears of an update
        // without an error.
        reportValue(c, d->read(c->uuid()), std::nullopt);
    }

    // A write without response never reports, whether it is delivered, refused for size or not
    // permitted. A write with response always reports once the link and characteristic are there,
    // and the device's handler has returned before that report is posted.
    void writeValue(const QByteArray& value, const BleCharacteristicPtr& c,
                    BleWriteType type) override {
        SimBleDevicePtr d;
        {
            Lock lock(SimBleAir::mutex());
            d = linked();
            // With an MTU of 23 the payload is 20, so 20 bytes pass and 21 are refused. The count
            // needs a live link but comes before the characteristic is checked. payload() takes
            // the air lock again through mtu(), which works because the mutex is recursive.
            if (d && type == BleWriteType::WithoutResponse && value.size() > d->payload()) {
                // The radio carries no more than one payload per write.
                ++d->refusedWrites_;
                zlog(LogArea::IPos) << "[SimBle] refused a write without response of"
                                    << value.size() << "bytes over a payload of" << d->payload();
                return;
            }
        }
        if (!d || !c)
            return;
        if (type == BleWriteType::WithoutResponse) {
            if (c->has(BleProperty::WriteWithoutResponse))
                d->write(c->uuid(), value, type);
            return;
        }
        if (!c->has(BleProperty::Write)) {
            reportWrite(c, NotPermitted);
            return;
        }
        // Writes with response are bounded by the attribute length and not by the payload, so they
        // may be longer than one packet of the link.
        if (value.size() > BlePeripheral::MaxAttributeLength) {
            reportWrite(c, InvalidLength);
            return;
        }
        d->write(c->uuid(), value, type);
        reportWrite(c, std::nullopt);
    }

    void setNotifyValue(bool on, const BleCharacteristicPtr& c) override {
        Lock lock(SimBleAir::mutex());
        SimBleDevicePtr d = linked();
        if (!d || !c)
            return;
        if (!c->has(BleProperty::Notify) && !c->has(BleProperty::Indicate)) {
            report([self = shared_from_this(), c](BlePeripheralDelegate& del) {
                del.didUpdateNotificationState(*self, c, NotPermitted);
            });
            return;
        }
        // The subscription counts at once, so the device can notify before the delegate hears of
        // it; the characteristic's own flag changes only when the report runs.
        if (on)
            d->subscribed_.insert(c->uuid().full());
        else
            d->subscribed_.remove(c->uuid().full());
        report([self = shared_from_this(), c, on](BlePeripheralDelegate& del) {
            c->setNotifying(on);
            del.didUpdateNotificationState(*self, c, std::nullopt);
        });
    }

    int maximumWriteValueLength(BleWriteType type) const override {
        Lock lock(SimBleAir::mutex());
        SimBleDevicePtr d = device_.lock();
        if (type == BleWriteType::WithResponse)
            return BlePeripheral::MaxAttributeLength;
        // Without a device the answer is 20, the payload of the default MTU of 23. No link is
        // required for either answer.
        return d ? d->payload() : 20;
    }

    // Gives the device only while it exists, this central holds its link and the peripheral is
    // Connected. Callers hold the air lock and drop the request without a report when this is
    // null.
    SimBleDevicePtr linked() const {
        SimBleDevicePtr d = device_.lock();
        if (!d || !central_ || d->central_ != central_ || state() != BlePeripheralState::Connected)
            return nullptr;
        return d;
    }

    // Serves both reads and notifications. The value is stored inside the report, just before the
    // delegate is called, so the delegate finds the value that belongs to its call even when
    // several are queued.
    void reportValue(const BleCharacteristicPtr& c, const std::optional<QByteArray>& value,
                     const BleResult& error) {
        report([self = shared_from_this(), c, value, error](BlePeripheralDelegate& del) {
            if (value)
                c->setValue(*value);
            del.didUpdateValue(*self, c, error);
        });
    }

    void reportWrite(const BleCharacteristicPtr& c, const BleResult& error) {
        report([self = shared_from_this(), c, error](BlePeripheralDelegate& del) {
            del.didWriteValue(*self, c, error);
        });
    }

private:
    // Weak because a linked device owns its peripheral through a shared pointer; a strong one here
    // would make a cycle.
    const std::weak_ptr<SimBleDevice> device_;
    SimBleCentral* central_;
};

// --- air ---

std::recursive_mutex& SimBleAir::mutex() {
    // Recursive since locked code calls back into locking methods, such as notify() asking
    // payload(), which asks mtu().
    static std::recursive_mutex m;
    return m;
}

QList<SimBleDevicePtr>& SimBleAir::devices() {
    // Owning pointers: a device stays alive on the air even when its creator lets go, until
    // leave() removes it.
    static QList<SimBleDevicePtr> list;
    return list;
}

QList<SimBleCentral*>& SimBleAir::centrals() {
    // Plain pointers, added by the central's constructor and removed by its destructor under the
    // air lock.
    static QList<SimBleCentral*> list;
    return list;
}

namespace {
bool& powered() {
    static bool on = true;
    return on;
}
} // namespace

void SimBleAir::setPoweredOn(bool on) {
    Lock lock(mutex());
    // Setting the same state again is ignored, so the centrals get no repeated state reports.
    if (powered() == on)
        return;
    powered() = on;
    if (!on) {
        // The phone's radio going off ends every link without a word to the
        // peripherals' delegates; the centrals learn it from their state.
        for (const SimBleDevicePtr& d : devices()) {
            if (d->central_)
                d->central_->lost(*d, false);
        }
    }
    // Runs after the links have ended, so peripherals are already Disconnected when the power-off
    // state is reported.
    for (SimBleCentral* c : centrals())
        c->powerChanged(on);
}

bool SimBleAir::poweredOn() {
    Lock lock(mutex());
    return powered();
}

// --- device ---

SimBleDevice::SimBleDevice(const Config& config, QString identifier)
    : identifier_(std::move(identifier)), config_(config) {}

SimBleDevicePtr SimBleDevice::create(const Config& config) {
    // The constructor is private, which rules out std::make_shared.
    SimBleDevicePtr d(
        new SimBleDevice(config, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    Lock lock(SimBleAir::mutex());
    SimBleAir::devices().append(d);
    // Centrals already scanning learn of the new device here; those that scan later find it in the
    // list.
    for (SimBleCentral* c : SimBleAir::centrals())
        c->seen(d);
    return d;
}

SimBleDevice::~SimBleDevice() = default;

void SimBleDevice::leave() {
    Lock lock(SimBleAir::mutex());
    present_ = false;
    // The link ends before the device is taken off the list, and the delegate gets the
    // Disconnected error. Later connects look the device up in that list and so fail.
    if (central_)
        central_->lost(*this, true);
    SimBleAir::devices().removeAll(shared_from_this());
}

void SimBleDevice::setName(const std::optional<QString>& name) {
    Lock lock(SimBleAir::mutex());
    // Nothing is reported: a peripheral object already made takes the new name when a later scan
    // sights the device again.
    config_.name = name;
}

std::optional<QString> SimBleDevice::name() const {
    Lock lock(SimBleAir::mutex());
    return config_.name;
}

int SimBleDevice::mtu() const {
    Lock lock(SimBleAir::mutex());
    return config_.mtu;
}

void SimBleDevice::setWriteHandler(WriteHandler handler) {
    std::lock_guard guard(handlerMutex_);
    onWrite_ = std::move(handler);
}

void SimBleDevice::setReadHandler(ReadHandler handler) {
    std::lock_guard guard(handlerMutex_);
    onRead_ = std::move(handler);
}

void SimBleDevice::setConnectHandler(ConnectHandler handler) {
    std::lock_guard guard(handlerMutex_);
    onConnect_ = std::move(handler);
}

// Changes what later reads answer from the table, in every characteristic with this UUID.
// Subscribers are not told; that takes notify().
void SimBleDevice::setValue(const BleUuid& uuid, const QByteArray& value) {
    Lock lock(SimBleAir::mutex());
    for (SimGattService& s : config_.gatt)
        for (SimGattCharacteristic& c : s.characteristics)
            if (c.uuid == uuid)
                c.value = value;
}

// The caller holds the air lock. The result is a copy of the first match, so it stays valid after
// the lock is released.
std::optional<SimGattCharacteristic> SimBleDevice::characteristic(const BleUuid& uuid) const {
    for (const SimGattService& s : config_.gatt)
        for (const SimGattCharacteristic& c : s.characteristics)
            if (c.uuid == uuid)
                return c;
    return std::nullopt;
}

// The handler's answer wins; if it gives none, the stored value is used, and an unknown UUID gives
// none at all.
std::optional<QByteArray> SimBleDevice::read(const BleUuid& uuid) {
    ReadHandler handler;
    {
        // Copying the handler lets it run unlocked, so it may replace itself: handlerMutex_ is not
        // recursive and would deadlock if still held.
        std::lock_guard guard(handlerMutex_);
        handler = onRead_;
    }
    if (handler)
        if (std::optional<QByteArray> v = handler(uuid))
            return v;
    Lock lock(SimBleAir::mutex());
    const auto c = characteristic(uuid);
    return c ? std::optional<QByteArray>(c->value) : std::nullopt;
}

// The value goes to the handler alone and is not stored, so a later read still answers the old
// value unless the handler calls setValue().
void SimBleDevice::write(const BleUuid& uuid, const QByteArray& value, BleWriteType type) {
    WriteHandler handler;
    {
        std::lock_guard guard(handlerMutex_);
        handler = onWrite_;
    }
    if (handler)
        handler(uuid, value, type);
}

bool SimBleDevice::notify(const BleUuid& uuid, const QByteArray& value) {
    Lock lock(SimBleAir::mutex());
    if (!central_ || !peripheral_ || !subscribed_.contains(uuid.full()))
        return false;
    if (value.size() > payload()) {
        zlog(LogArea::IPos) << "[SimBle] a notification of" << value.size()
                            << "bytes does not fit a payload of" << payload();
        return false;
    }
    // The cast holds because centrals create their peripherals as SimBlePeripheral.
    auto p = std::static_pointer_cast<SimBlePeripheral>(peripheral_);
    // The value must land on a characteristic object found by discovery; if the linked peripheral
    // has none with this UUID, the result is false.
    for (const BleServicePtr& s : p->services())
        for (const BleCharacteristicPtr& c : s->characteristics())
            if (c->uuid() == uuid) {
                p->reportValue(c, value, std::nullopt);
                return true;
            }
    return false;
}

bool SimBleDevice::isConnected() const {
    Lock lock(SimBleAir::mutex());
    return central_ != nullptr;
}

bool SimBleDevice::isSubscribed(const BleUuid& uuid) const {
    Lock lock(SimBleAir::mutex());
    return central_ && subscribed_.contains(uuid.full());
}

void SimBleDevice::failConnections(int count) {
    Lock lock(SimBleAir::mutex());
    // Replaces any count still pending. With 2, the next two attempts fail and the third can
    // succeed; 0 cancels the rest.
    failConnections_ = count;
}

// Unlike leave(), the device stays on the air and can be connected again.
void SimBleDevice::drop() {
    Lock lock(SimBleAir::mutex());
    if (central_)
        central_->lost(*this, true);
}

int SimBleDevice::refusedWrites() const {
    Lock lock(SimBleAir::mutex());
    return refusedWrites_;
}

// --- central ---

SimBleCentral::SimBleCentral(BleCentralDelegate* delegate, SerialQueue* queue)
    : BleCentral(delegate, queue) {
    Lock lock(SimBleAir::mutex());
    SimBleAir::centrals().append(this);
    // Copied once here and kept current by powerChanged(). The lock spans this and the
    // registration, so no switch of the power falls between them.
    poweredOn_ = SimBleAir::poweredOn();
    const BleCentralState s = poweredOn_ ? BleCentralState::PoweredOn : BleCentralState::PoweredOff;
    report([s](BleCentralDelegate& d) { d.centralDidUpdateState(s); });
}

SimBleCentral::~SimBleCentral() {
    delivery()->release();
    Lock lock(SimBleAir::mutex());
    SimBleAir::centrals().removeAll(this);
    // lost() is silent here, but it still clears the device's pointer to this central and frees
    // the device for another one.
    for (const SimBleDevicePtr& d : SimBleAir::devices())
        if (d->central_ == this)
            lost(*d, false);
    for (const BlePeripheralPtr& p : peripherals_)
        std::static_pointer_cast<SimBlePeripheral>(p)->centralGone();
}

BleCentralState SimBleCentral::state() const {
    Lock lock(SimBleAir::mutex());
    return poweredOn_ ? BleCentralState::PoweredOn : BleCentralState::PoweredOff;
}

// One peripheral object per device identifier, kept for the central's lifetime, so a device
// sighted again comes back as the same object with its discovered services.
BlePeripheralPtr SimBleCentral::peripheralFor(const SimBleDevicePtr& device) {
    auto it = peripherals_.find(device->identifier());
    if (it != peripherals_.end()) {
        it.value()->setName(device->config_.name);
        return it.value();
    }
    auto p = std::make_shared<SimBlePeripheral>(device, *this);
    peripherals_.insert(device->identifier(), p);
    return p;
}

void SimBleCentral::seen(const SimBleDevicePtr& device) {
    // Each device is reported at most once per scan; reported_ is emptied when a scan starts.
    if (!scanning_ || !poweredOn_ || reported_.contains(device->identifier()))
        return;
    const SimBleDevice::Config& c = device->config_;
    // One advertised service in the filter is enough, and an empty filter accepts all devices. A
    // device turned away is not marked as reported.
    if (!filter_.isEmpty() &&
        std::none_of(c.advertisedServices.begin(), c.advertisedServices.end(),
                     [this](const BleUuid& u) { return filter_.contains(u); }))
        return;
    reported_.insert(device->identifier());
    BlePeripheralPtr p = peripheralFor(device);
    BleAdvertisement ad{c.name, c.advertisedServices};
    const int rssi = c.rssi;
    report([p, ad, rssi](BleCentralDelegate& d) { d.didDiscoverPeripheral(p, ad, rssi); });
}

// Ignored while the power is off and not remembered for later. A call during a scan replaces the
// filter and reports matching devices anew.
void SimBleCentral::scanForPeripherals(const QList<BleUuid>& services) {
    Lock lock(SimBleAir::mutex());
    if (!poweredOn_)
        return;
    scanning_ = true;
    filter_ = services;
    reported_.clear();
    for (const SimBleDevicePtr& d : SimBleAir::devices())
        seen(d);
}

void SimBleCentral::stopScan() {
    Lock lock(SimBleAir::mutex());
    scanning_ = false;
}

void SimBleCentral::connect(const BlePeripheralPtr& peripheral) {
    // A unique_lock, because the lock has to be released before the connect handler runs.
    std::unique_lock lock(SimBleAir::mutex());
    if (!poweredOn_ || !peripheral || peripheral->state() != BlePeripheralState::Disconnected)
        return;
    SimBleDevicePtr device;
    for (const SimBleDevicePtr& d : SimBleAir::devices())
        if (d->identifier() == peripheral->identifier())
            device = d;
    peripheral->setState(BlePeripheralState::Connecting);
    // Fails for a device off the air, one already linked to a central, or one told to fail. Each
    // such attempt uses up one pending failure, even if the device was also taken.
    if (!device || device->central_ || device->failConnections_ > 0) {
        if (device && device->failConnections_ > 0)
            --device->failConnections_;
        peripheral->setState(BlePeripheralState::Disconnected);
        report([peripheral](BleCentralDelegate& d) {
            d.didFailToConnectPeripheral(peripheral, ConnectionFailed);
        });
        return;
    }
    device->central_ = this;
    device->peripheral_ = peripheral;
    // Subscriptions do not carry over: the central has to call setNotifyValue() again on every new
    // link.
    device->subscribed_.clear();
    peripheral->setState(BlePeripheralState::Connected);
    report([peripheral](BleCentralDelegate& d) { d.didConnectPeripheral(peripheral); });
    lock.unlock();
    SimBleDevice::ConnectHandler connected;
    {
        std::lock_guard guard(device->handlerMutex_);
        connected = device->onConnect_;
    }
    if (connected)
        connected();
}

void SimBleCentral::cancelConnection(const BlePeripheralPtr& peripheral) {
    Lock lock(SimBleAir::mutex());
    if (!peripheral)
        return;
    for (const SimBleDevicePtr& d : SimBleAir::devices()) {
        // Only this central's own link with this very object is ended; otherwise nothing changes
        // and nothing is reported. The missing error in the report marks a requested disconnect,
        // where lost() passes Disconnected.
        if (d->central_ == this && d->peripheral_ == peripheral) {
            d->central_ = nullptr;
            d->peripheral_.reset();
            d->subscribed_.clear();
            peripheral->setState(BlePeripheralState::Disconnected);
            report([peripheral](BleCentralDelegate& del) {
                del.didDisconnectPeripheral(peripheral, std::nullopt);
            });
            return;
        }
    }
}

void SimBleCentral::lost(SimBleDevice& device, bool reported) {
    // Copied first, since the reset below could otherwise release the last reference before the
    // state is set and reported.
    BlePeripheralPtr p = device.peripheral_;
    device.central_ = nullptr;
    device.peripheral_.reset();
    device.subscribed_.clear();
    if (!p)
        return;
    p->setState(BlePeripheralState::Disconnected);
    // False when the radio goes off or the central is being destroyed; true when the device leaves
    // or drops the link.
    if (reported)
        report([p](BleCentralDelegate& d) { d.didDisconnectPeripheral(p, Disconnected); });
}

void SimBleCentral::powerChanged(bool on) {
    poweredOn_ = on;
    // Power coming back does not resume the scan; the caller has to start a new one.
    if (!on)
        scanning_ = false;
    const BleCentralState s = on ? BleCentralState::PoweredOn : BleCentralState::PoweredOff;
    report([s](BleCentralDelegate& d) { d.centralDidUpdateState(s); });
}

} // namespace zorv
