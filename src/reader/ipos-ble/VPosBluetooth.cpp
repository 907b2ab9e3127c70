/*
 * Keeps one process-wide link to a device chosen by Bluetooth name, on top of BTBLEGATT. open()
 * looks the name up among the sensor's peripherals and asks for a connection; setConnect and
 * setDisconnect then record the outcome in isOpen_, which write() requires. Received values go to
 * appendBuffer, and link changes are announced through linkStateChanged.
 */
#include "reader/ipos-ble/VPosBluetooth.h"

#include "platform/foundation/Log.h"

namespace zorv::ipos {

VPosBluetooth& VPosBluetooth::getInstance() {
    static VPosBluetooth* instance = new VPosBluetooth(); // lives for the process
    return *instance;
}

VPosBluetooth::VPosBluetooth()
    : io_queue(std::make_unique<SerialQueue>("com.zorv.vposbt.queue")),
      sensor_(std::make_unique<BTBLEGATT>(this)) {
    sensor_->setup(io_queue.get());
}

VPosBluetooth::~VPosBluetooth() {
    // The sensor goes first: setup gave it a raw pointer to io_queue.
    sensor_.reset();
    io_queue.reset();
}

void VPosBluetooth::setBluetoothAddress(const QString& name) {
    // Copied out so that disconnect runs without mutex_, which setDisconnect also takes.
    BlePeripheralPtr was;
    {
        std::lock_guard guard(mutex_);
        BTName = name;
        was = aMPos;
    }
    if (was)
        sensor_->disconnect(was);
    isOpen_.store(false);
    linkStateChanged();
}

QString VPosBluetooth::getBluetoothAddress() const {
    std::lock_guard guard(mutex_);
    return BTName;
}

BlePeripheralPtr VPosBluetooth::chosen() const {
    std::lock_guard guard(mutex_);
    return aMPos;
}

void VPosBluetooth::open() {
    if (isOpen_.load())
        return;
    // A fresh attempt has nothing to quit; a name that matches nothing leaves
    // the connect wait running to its limit.
    setNeedQuit(false);
    BlePeripheralPtr target;
    {
        std::lock_guard guard(mutex_);
        if (BTName.isEmpty())
            return;
        // The first match wins when several peripherals share the name.
        for (const BlePeripheralPtr& p : sensor_->peripherals())
            if (p->name() == BTName) {
                aMPos = p;
                break;
            }
        target = aMPos;
    }
    if (target)
        sensor_->connect(target);
}

void VPosBluetooth::close() {
    setNeedQuit(true);
}

void VPosBluetooth::write(const QByteArray& bytes) {
    const BlePeripheralPtr target = chosen();
    if (!isOpen_.load() || !target)
        return;
    zlog(LogArea::IPos) << "[VPosBluetooth] write" << bytes.size() << "bytes";
    // The last piece may be shorter, as mid stops at the end of the data; empty input writes
    // nothing.
    for (qsizetype at = 0; at < bytes.size(); at += PieceSize)
        sensor_->write(target, bytes.mid(at, PieceSize));
}

void VPosBluetooth::scanMPos(qint64 timeoutSeconds) {
    isScanned_.store(false);
    const IPosTiming t = timing();
    // The timer is set one second short of the sensor's own limit: for a 10-second scan, 9 goes to
    // t.ms.
    mTimer.start(t, t.ms(timeoutSeconds - 1), [this] { mScanTimer(); });
    sensor_->findPosPeripherals(timeoutSeconds);
}

void VPosBluetooth::mScanTimer() {
    sensor_->scanTimer();
    isScanned_.store(true);
    if (BluetoothDelegate* d = delegate())
        d->finishScanMPos();
}

void VPosBluetooth::stopScan() {
    isScanned_.store(true);
    // With the timer cancelled, finishScanMPos is not called for a scan stopped here, though its
    // names can be read at once.
    mTimer.invalidate();
    sensor_->scanTimer();
}

std::optional<QStringList> VPosBluetooth::getAllOnlineMPosName() const {
    // None means a scan has not finished; an empty list means it has, with no named peripheral.
    if (!isScanned_.load())
        return std::nullopt;
    QStringList names;
    for (const BlePeripheralPtr& p : sensor_->peripherals())
        if (const auto name = p->name())
            names << *name;
    return names;
}

void VPosBluetooth::peripheralFound(const BlePeripheralPtr& peripheral) {
    if (BluetoothDelegate* d = delegate())
        d->onBluetoothName(peripheral->name().value_or(QString()));
}

void VPosBluetooth::serialGATTCharValueUpdated(const QString&, const QByteArray& value) {
    appendBuffer(value);
}

void VPosBluetooth::setConnect() {
    isOpen_.store(true);
    linkStateChanged();
}

void VPosBluetooth::setDisconnect() {
    {
        // The lock ends before linkStateChanged, so code reached from there can call chosen()
        // without deadlock.
        std::lock_guard guard(mutex_);
        aMPos.reset();
    }
    isOpen_.store(false);
    linkStateChanged();
}

} // namespace zorv::ipos
