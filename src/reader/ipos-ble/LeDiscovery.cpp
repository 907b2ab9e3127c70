/*
 * Ties Bluetooth peripherals to the registered services and moves those services through their
 * states. An advertisement is offered to the services in turn, and the first interested one takes
 * the peripheral in state INIT. Discovery makes no connect call here; connectPeripheral() does,
 * and the central's later reports are matched to the holding service by peripheral identifier. A
 * connection starts the service, a failure marks it CONNECT_FAILED, and a disconnection marks it
 * DISCONNECTED and drops the peripheral.
 */
#include "reader/ipos-ble/LeDiscovery.h"

#include "platform/foundation/Log.h"

namespace zorv::ipos {

LeDiscovery& LeDiscovery::sharedInstance() {
    static LeDiscovery* instance = new LeDiscovery(); // lives for the process
    return *instance;
}

LeDiscovery::LeDiscovery() {
    // Filled before the central is created, because the central's reports go through this map to
    // find a service.
    interestedServices_.insert(QStringLiteral("BLEGATTService"),
                               std::make_shared<BLEGATTService>());
    // No queue: reports run on the main thread.
    centralManager_ = BleCentral::create(this, nullptr);
}

// Gives nullptr for an unregistered name. The map keeps ownership, so callers must not delete the
// result.
BLEService* LeDiscovery::getBLEServiceByName(const QString& name) const {
    const auto it = interestedServices_.find(name);
    return it == interestedServices_.end() ? nullptr : it.value().get();
}

QList<BLEService*> LeDiscovery::services() const {
    QList<BLEService*> list;
    for (const auto& s : interestedServices_)
        list << s.get();
    return list;
}

// Compares identifiers, not pointers, so another BlePeripheral object for the same device still
// matches. A null argument matches nothing.
BLEService* LeDiscovery::holding(const BlePeripheralPtr& peripheral) const {
    for (BLEService* s : services()) {
        const BlePeripheralPtr p = s->servicePeripheral();
        if (p && peripheral && p->identifier() == peripheral->identifier())
            return s;
    }
    return nullptr;
}

void LeDiscovery::startScanningForUUIDString(const std::optional<QString>& uuid) {
    if (uuid)
        centralManager_->scanForPeripherals({BleUuid::fromString(*uuid)});
    else
        centralManager_->scanForPeripherals({});
}

void LeDiscovery::startScanningForUUIDArrays(const QList<BleUuid>& uuids) {
    centralManager_->scanForPeripherals(uuids);
}

void LeDiscovery::stopScanning() {
    centralManager_->stopScan();
}

void LeDiscovery::connectPeripheral(const BlePeripheralPtr& peripheral) {
    if (!peripheral || peripheral->state() == BlePeripheralState::Connected)
        return;
    zlog(LogArea::IPos) << "connectPeripheral isAfterIOS7";
    centralManager_->connect(peripheral);
}

void LeDiscovery::disconnectPeripheral(const BlePeripheralPtr& peripheral) {
    centralManager_->cancelConnection(peripheral);
}

void LeDiscovery::clearDevices() {
    for (BLEService* s : services())
        s->reset();
}

// Shortens each UUID to its first two bytes as lowercase hex: data starting 0x18 0x0A gives
// "180a". Longer UUIDs that share those bytes become the same text, and repeats are kept.
QStringList LeDiscovery::getAdvertiseUUIDs(const BleAdvertisement& advertisement) {
    QStringList out;
    for (const BleUuid& u : advertisement.serviceUuids) {
        const QByteArray d = u.data();
        if (d.size() < 2)
            continue;
        const QString text = QString::fromLatin1(d.left(2).toHex());
        zlog(LogArea::IPos) << "service uuid is:" << text;
        out << text;
    }
    return out;
}

void LeDiscovery::centralDidUpdateState(BleCentralState state) {
    zlog(LogArea::IPos).noquote()
        << QStringLiteral("centralManagerDidUpdateState:%1.").arg(int(state));
    if (state == BleCentralState::Resetting || state == BleCentralState::PoweredOff)
        clearDevices();
}

void LeDiscovery::didDiscoverPeripheral(const BlePeripheralPtr& peripheral,
                                        const BleAdvertisement& ad, int rssi) {
    zlog(LogArea::IPos) << "found a peripheral:" << ad.localName.value_or(QString())
                        << "RSSI:" << rssi << "services:" << ad.serviceUuids.size();
    const QStringList uuids = getAdvertiseUUIDs(ad);
    for (BLEService* s : services()) {
        if (!s->isInterestedInPeripheralWithName(ad.localName, uuids))
            continue;
        // The delegate runs before the service takes the peripheral, so during the callback the
        // service can still show its former peripheral and state.
        if (LeDiscoveryDelegate* d = delegate())
            d->didPeripheralFound(peripheral, *s);
        s->setServicePeripheral(peripheral);
        s->changeState(BLEService::INIT);
        return;
    }
}

void LeDiscovery::didConnectPeripheral(const BlePeripheralPtr& peripheral) {
    zlog(LogArea::IPos) << "peripheral:" << peripheral->name().value_or(QString()) << "connected.";
    if (BLEService* s = holding(peripheral)) {
        // The reported object replaces the stored one, which matched by identifier only, before
        // the service starts using it.
        s->setServicePeripheral(peripheral);
        s->start();
    }
}

void LeDiscovery::didFailToConnectPeripheral(const BlePeripheralPtr& peripheral,
                                             const BleResult& error) {
    zlog(LogArea::IPos) << "Attempted connection to peripheral"
                        << peripheral->name().value_or(QString())
                        << "failed:" << (error ? error->description : QString());
    // Unlike a disconnection, a failed attempt does not drop the peripheral here.
    if (BLEService* s = holding(peripheral))
        s->changeState(BLEService::CONNECT_FAILED);
}

void LeDiscovery::didDisconnectPeripheral(const BlePeripheralPtr& peripheral,
                                          const BleResult& error) {
    zlog(LogArea::IPos) << "peripheral" << peripheral->name().value_or(QString()) << "disconnect."
                        << "error:" << (error ? error->description : QString());
    if (BLEService* s = holding(peripheral)) {
        // The state changes while the service still holds the peripheral; the drop comes last.
        s->changeState(BLEService::DISCONNECTED);
        s->dropPeripheral();
    }
}

} // namespace zorv::ipos
