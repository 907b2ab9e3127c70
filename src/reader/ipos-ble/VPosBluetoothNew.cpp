#include "reader/ipos-ble/VPosBluetoothNew.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace zorv::ipos {

namespace {
const QList<BleUuid>& serialServices() {
    static const QList<BleUuid> list = {BleUuid::fromString("ff00"), BleUuid::fromString("ffe0")};
    return list;
}
} // namespace

VPosBluetoothNew& VPosBluetoothNew::getInstance() {
    static VPosBluetoothNew* instance = new VPosBluetoothNew(); // lives for the process
    return *instance;
}

BLEGATTService& VPosBluetoothNew::serialService() {
    return *static_cast<BLEGATTService*>(
        LeDiscovery::sharedInstance().getBLEServiceByName(QStringLiteral("BLEGATTService")));
}

VPosBluetoothNew::VPosBluetoothNew() {
    LeDiscovery::sharedInstance().setDelegate(this);
    serialService().setDelegate(this);
}

namespace {
// A link that is up or on its way up: both are ended by forgetting the
// reader or scanning again.
bool hasLink(const BLEService& service) {
    const int s = service.state();
    return s == BLEService::CONNECTED || s == BLEService::CONNECTING;
}
} // namespace

void VPosBluetoothNew::setBluetoothAddress(const QString& name) {
    {
        std::lock_guard guard(mutex_);
        BTName = name;
        linkWanted_ = false;
        isOpen_.store(false);
    }
    if (hasLink(serialService())) {
        serialService().disconnect();
        // A connect still waiting for this link gives up now.
        setNeedQuit(true);
    }
    linkStateChanged();
}

QString VPosBluetoothNew::getBluetoothAddress() const {
    std::lock_guard guard(mutex_);
    return BTName;
}

void VPosBluetoothNew::open() {
    if (isOpen_.load())
        return;
    // A fresh attempt has nothing to quit.
    setNeedQuit(false);
    BlePeripheralPtr target;
    {
        std::lock_guard guard(mutex_);
        if (BTName.isEmpty())
            return;
        for (const BlePeripheralPtr& p : peripherals_)
            if (p->name() == BTName) {
                target = p;
                break;
            }
        linkWanted_ = true;
    }
    BLEGATTService& service = serialService();
    switch (service.state()) {
    case BLEService::CONNECTED: {
        // The reader may have been forgotten since it was looked up.
        std::lock_guard guard(mutex_);
        isOpen_.store(linkWanted_);
        break;
    }
    case BLEService::INIT:
    case BLEService::DISCONNECTED:
        if (target) {
            service.setServicePeripheral(target);
            service.connect();
        }
        break;
    default:
        break;
    }
    linkStateChanged();
}

void VPosBluetoothNew::close() {
    setNeedQuit(true);
}

void VPosBluetoothNew::write(const QByteArray& bytes) {
    if (isOpen_.load() && serialService().state() == BLEService::CONNECTED)
        serialService().writeData(bytes);
}

void VPosBluetoothNew::scanMPosNew(qint64 timeoutSeconds) {
    if (!hasLink(serialService())) {
        startScan(timeoutSeconds);
        return;
    }
    // The link goes first; the scan starts once it had its time, without
    // holding up the thread meanwhile. A connect still waiting for the link
    // gives up.
    {
        std::lock_guard guard(mutex_);
        linkWanted_ = false;
    }
    serialService().disconnect();
    setNeedQuit(true);
    const IPosTiming t = timing();
    mainAfter(*t.clock, t.bleRescanWaitMs, [this, timeoutSeconds] { startScan(timeoutSeconds); });
}

void VPosBluetoothNew::startScan(qint64 timeoutSeconds) {
    isScanned_.store(false);
    isOpen_.store(false);
    {
        std::lock_guard guard(mutex_);
        BTnameArrs.clear();
        peripherals_.clear();
    }
    LeDiscovery::sharedInstance().startScanningForUUIDArrays(serialServices());
    const IPosTiming t = timing();
    timer_.start(t, t.ms(timeoutSeconds - 1), [this] { scanTimer(); });
}

void VPosBluetoothNew::scanTimer() {
    LeDiscovery::sharedInstance().stopScanning();
    isScanned_.store(true);
    if (BluetoothDelegateNew* d = delegate())
        d->finishScanMPosNew();
}

void VPosBluetoothNew::stopMPosNew() {
    // The scan timer is not kept: it still fires and reports the scan's end.
    LeDiscovery::sharedInstance().stopScanning();
    isScanned_.store(true);
}

QStringList VPosBluetoothNew::getAllOnlineMPosNameNew() {
    const bool scanned = isScanned_.load();
    QStringList names;
    bool dropped = false;
    bool unwanted = false;
    {
        // State changes report on the thread that made them: reading the
        // state and storing what it means under one lock lets the last
        // report win, never an older one overtaking it.
        std::lock_guard guard(mutex_);
        if (scanned) {
            switch (serialService().state()) {
            case BLEService::CONNECTED:
                // A link that comes up after it was given up is ended.
                unwanted = !linkWanted_;
                isOpen_.store(!unwanted);
                break;
            case BLEService::DISCONNECTED:
                isOpen_.store(false);
                dropped = true;
                break;
            case BLEService::CONNECTING:
                break;
            default:
                isOpen_.store(false);
                break;
            }
        }
        names = BTnameArrs;
    }
    if (!scanned)
        return names;
    if (unwanted)
        serialService().disconnect();
    if (dropped)
        setNeedQuit(true);
    linkStateChanged();
    return names;
}

QList<BlePeripheralPtr> VPosBluetoothNew::peripherals() const {
    std::lock_guard guard(mutex_);
    return peripherals_;
}

void VPosBluetoothNew::didPeripheralFound(const BlePeripheralPtr& peripheral, BLEService& service) {
    if (!dynamic_cast<BLEGATTService*>(&service))
        return;
    const QString name = peripheral->name().value_or(QString());
    {
        std::lock_guard guard(mutex_);
        peripherals_.append(peripheral);
        BTnameArrs.append(name);
    }
    if (BluetoothDelegateNew* d = delegate())
        d->onBluetoothNameNew(name);
}

void VPosBluetoothNew::serviceDidStateChanged(BLEService&) {
    getAllOnlineMPosNameNew();
}

void VPosBluetoothNew::serviceDidUpdated(BLEService& service, const BleCharacteristicPtr& updated) {
    auto* gatt = dynamic_cast<BLEGATTService*>(&service);
    // Only a new value of the read characteristic is reader data: a battery
    // update must not hand the last data in again.
    if (!gatt || updated != gatt->readCharacteristic())
        return;
    zlog(LogArea::IPos) << "[VPosBluetoothNew] received" << updated->value().size() << "bytes";
    appendBuffer(gatt->revData());
}

} // namespace zorv::ipos
