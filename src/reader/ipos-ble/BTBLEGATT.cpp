/*
 * Drives one Bluetooth central for a serial module: scan, connect, discover, subscribe, then hand
 * the received bytes to the delegate. setup has to come first, since scanning and connecting do
 * nothing without a central. Once a link is up the reports chain by themselves: services, then
 * characteristics, then notification on 0xFFE1, and setConnect goes out when a subscription is
 * confirmed without error. mutex_ guards the central, the list and the active peripheral, and it
 * is released before the delegate is called.
 */
#include "reader/ipos-ble/BTBLEGATT.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace zorv::ipos {

BTBLEGATT::~BTBLEGATT() {
    // The central is moved out under the lock but destroyed at the end of the body, with the lock
    // released and the other members still alive, so a report that needs mutex_ is not held up by
    // this thread.
    std::unique_ptr<BleCentral> manager;
    {
        std::lock_guard guard(mutex_);
        manager = std::move(manager_);
    }
}

void BTBLEGATT::setup(SerialQueue* queue) {
    std::lock_guard guard(mutex_);
    queue_ = queue;
    // A repeated call keeps the existing central; only the queue that carries the scan markers is
    // replaced.
    if (!manager_)
        manager_ = BleCentral::create(this, queue);
}

bool BTBLEGATT::hasManager() const {
    std::lock_guard guard(mutex_);
    return manager_ != nullptr;
}

int BTBLEGATT::findPosPeripherals(qint64 timeoutSeconds) {
    Q_UNUSED(timeoutSeconds);
    std::lock_guard guard(mutex_);
    peripherals_.clear();
    // Reports run in order on the queue: those posted before the marker
    // belong to an earlier scan.
    const quint64 scan = ++scanStarted_;
    // The marker holds its own reference to the counter, so it may run even after this object is
    // gone. On a second scan scanStarted_ is 2 while scanReached_ stays at 1 until the marker
    // runs, and reports in between are dropped. Without a queue the mark is set at once.
    if (queue_)
        queue_->async([reached = scanReached_, scan] { reached->store(scan); });
    else
        scanReached_->store(scan);
    // Started after the marker is posted, so this scan's own reports line up behind it. The scan
    // runs until scanTimer stops it.
    if (manager_)
        manager_->scanForPeripherals({});
    return 0;
}

void BTBLEGATT::scanTimer() {
    std::lock_guard guard(mutex_);
    if (manager_)
        manager_->stopScan();
}

void BTBLEGATT::connect(const BlePeripheralPtr& p) {
    std::lock_guard guard(mutex_);
    if (manager_ && p && p->state() != BlePeripheralState::Connected)
        manager_->connect(p);
}

void BTBLEGATT::disconnect(const BlePeripheralPtr& p) {
    std::lock_guard guard(mutex_);
    if (manager_ && p)
        manager_->cancelConnection(p);
}

void BTBLEGATT::write(const BlePeripheralPtr& p, const QByteArray& data) {
    writeValue(ServiceUuid, CharacteristicUuid, p, data);
}

void BTBLEGATT::notify(const BlePeripheralPtr& p, bool on) {
    Q_UNUSED(on); // the module's data arrive only while notifying
    notification(ServiceUuid, CharacteristicUuid, p, true);
}

BleCharacteristicPtr BTBLEGATT::find(quint16 serviceUuid, quint16 characteristicUuid,
                                     const BlePeripheralPtr& p) const {
    // The search covers what the peripheral lists at this moment, so it depends on discovery
    // having run. A null peripheral, service or characteristic ends in null, which the callers
    // turn into false.
    if (!p)
        return nullptr;
    const BleServicePtr service = findServiceFromUUIDEx(BleUuid::fromShort(serviceUuid), *p);
    if (!service) {
        zlog(LogArea::IPos) << "[BTBLEGATT] no service"
                            << BleUuid::fromShort(serviceUuid).toString();
        return nullptr;
    }
    BleCharacteristicPtr c =
        findCharacteristicFromUUIDEx(BleUuid::fromShort(characteristicUuid), *service);
    if (!c)
        zlog(LogArea::IPos) << "[BTBLEGATT] no characteristic"
                            << BleUuid::fromShort(characteristicUuid).toString();
    return c;
}

bool BTBLEGATT::writeValue(quint16 serviceUuid, quint16 characteristicUuid,
                           const BlePeripheralPtr& p, const QByteArray& data) {
    const BleCharacteristicPtr c = find(serviceUuid, characteristicUuid, p);
    if (!c)
        return false;
    // The type is settled first because the longest permitted write is asked for per type.
    const BleWriteType type = c->has(BleProperty::WriteWithoutResponse)
                                  ? BleWriteType::WithoutResponse
                                  : BleWriteType::WithResponse;
    // One write carries at most what the link takes; a longer value goes in
    // ordered pieces rather than being cut or refused by the radio.
    const int most = std::max(1, p->maximumWriteValueLength(type));
    // With a limit of 20, a value of 45 bytes leaves as 20, 20 and 5. The floor of 1 keeps the
    // step from being zero, which would never end the loop. Empty data writes nothing and still
    // returns true.
    for (qsizetype at = 0; at < data.size(); at += most)
        p->writeValue(data.mid(at, most), c, type);
    return true;
}

bool BTBLEGATT::notification(quint16 serviceUuid, quint16 characteristicUuid,
                             const BlePeripheralPtr& p, bool on) {
    const BleCharacteristicPtr c = find(serviceUuid, characteristicUuid, p);
    if (c)
        p->setNotifyValue(on, c);
    // True means that the request was made; its outcome arrives later in
    // didUpdateNotificationState.
    return c != nullptr;
}

bool BTBLEGATT::readValue(quint16 serviceUuid, quint16 characteristicUuid,
                          const BlePeripheralPtr& p) {
    const BleCharacteristicPtr c = find(serviceUuid, characteristicUuid, p);
    if (c)
        p->readValue(c);
    return c != nullptr;
}

BleServicePtr BTBLEGATT::findServiceFromUUIDEx(const BleUuid& uuid, const BlePeripheral& p) {
    for (const BleServicePtr& s : p.services())
        if (compareCBUUID(s->uuid(), uuid))
            return s;
    return nullptr;
}

BleCharacteristicPtr BTBLEGATT::findCharacteristicFromUUIDEx(const BleUuid& uuid,
                                                             const BleService& service) {
    for (const BleCharacteristicPtr& c : service.characteristics())
        if (compareCBUUID(c->uuid(), uuid))
            return c;
    return nullptr;
}

// A prefix test, so the order of arguments matters: the device's UUID goes first and the wanted
// one second. Bytes FF E0 match FF E0, but a sixteen-byte first value cannot match a two-byte
// second one. An empty first value would be a prefix of anything and is refused.
bool BTBLEGATT::compareCBUUID(const BleUuid& first, const BleUuid& second) {
    const QByteArray& a = first.data();
    const QByteArray& b = second.data();
    return !a.isEmpty() && a.size() <= b.size() && b.left(a.size()) == a;
}

QList<BlePeripheralPtr> BTBLEGATT::peripherals() const {
    std::lock_guard guard(mutex_);
    return peripherals_;
}

BlePeripheralPtr BTBLEGATT::activePeripheral() const {
    std::lock_guard guard(mutex_);
    return activePeripheral_;
}

void BTBLEGATT::centralDidUpdateState(BleCentralState state) {
    zlog(LogArea::IPos) << "[BTBLEGATT] central state" << int(state);
}

void BTBLEGATT::didDiscoverPeripheral(const BlePeripheralPtr& peripheral, const BleAdvertisement&,
                                      int) {
    // The two counters differ from the start of a scan until its marker has run on the queue.
    if (scanReached_->load() != scanStarted_.load())
        return;
    bool first = false;
    bool report = false;
    {
        std::lock_guard guard(mutex_);
        if (peripherals_.isEmpty()) {
            // The first one of a scan is listed and reported whatever its name.
            peripherals_.append(peripheral);
            first = true;
        }
        const std::optional<QString> name = peripheral->name();
        if (!peripheral->identifier().isEmpty() && name && !name->isEmpty()) {
            // A peripheral just appended as the first one finds itself here and is merely
            // replaced, so it is not reported twice. A later one needs both an identifier and a
            // name to be listed, and a known identifier swaps in the newer object without a new
            // report.
            auto same = std::find_if(peripherals_.begin(), peripherals_.end(), [&](const auto& p) {
                return p->identifier() == peripheral->identifier();
            });
            if (same != peripherals_.end()) {
                *same = peripheral;
            } else {
                peripherals_.append(peripheral);
                report = true;
            }
        }
    }
    // Called with the lock released, so the delegate may call back into methods that take the same
    // non-recursive mutex.
    if ((first || report) && delegate_)
        delegate_->peripheralFound(peripheral);
}

void BTBLEGATT::didConnectPeripheral(const BlePeripheralPtr& peripheral) {
    {
        std::lock_guard guard(mutex_);
        activePeripheral_ = peripheral;
    }
    // The delegate is set before discovery is requested, so that the services report reaches this
    // object.
    peripheral->setDelegate(this);
    peripheral->discoverServices({});
}

void BTBLEGATT::didFailToConnectPeripheral(const BlePeripheralPtr&, const BleResult&) {}

void BTBLEGATT::didDisconnectPeripheral(const BlePeripheralPtr&, const BleResult&) {
    BlePeripheralPtr was;
    {
        std::lock_guard guard(mutex_);
        // Moving leaves the member null, so a second disconnect report finds nothing and
        // setDisconnect is sent once per connection.
        was = std::move(activePeripheral_);
    }
    if (was && delegate_)
        delegate_->setDisconnect();
}

void BTBLEGATT::didDiscoverServices(BlePeripheral& peripheral, const BleResult& error) {
    if (error) {
        zlog(LogArea::IPos) << "Service discovery was unsuccessfull !";
        return;
    }
    for (const BleServicePtr& s : peripheral.services())
        peripheral.discoverCharacteristics({}, s);
}

void BTBLEGATT::didDiscoverCharacteristics(BlePeripheral& peripheral, const BleServicePtr& service,
                                           const BleResult& error) {
    if (error)
        return;
    const QList<BleServicePtr> services = peripheral.services();
    // Characteristics are requested in list order, so the last service's report is taken as the
    // end of discovery, when 0xFFE1 can be looked up.
    if (!services.isEmpty() && services.last() == service)
        notification(ServiceUuid, CharacteristicUuid, peripheral.shared_from_this(), true);
}

void BTBLEGATT::didUpdateNotificationState(BlePeripheral&, const BleCharacteristicPtr&,
                                           const BleResult& error) {
    // The transport counts as connected only from here, because the module's data need the
    // subscription.
    if (!error && delegate_)
        delegate_->setConnect();
}

void BTBLEGATT::didUpdateValue(BlePeripheral&, const BleCharacteristicPtr& c,
                               const BleResult& error) {
    // Only the data characteristic's values are reader bytes.
    if (error || !compareCBUUID(c->uuid(), BleUuid::fromShort(CharacteristicUuid)))
        return;
    if (delegate_)
        delegate_->serialGATTCharValueUpdated(QStringLiteral("FFE1"), c->value());
}

void BTBLEGATT::didWriteValue(BlePeripheral&, const BleCharacteristicPtr&, const BleResult&) {}

} // namespace zorv::ipos
