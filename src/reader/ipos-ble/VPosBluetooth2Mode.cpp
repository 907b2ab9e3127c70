/*
 * Carries reader frames over a BLE module that a CBController finds and connects, as one
 * process-wide transport. A scan fills the controller's device list, open() looks the stored name
 * up in it and starts the connection, and the controller's later reports move isOpen_. Outgoing
 * bytes go to the chosen module; incoming ones go to the inherited receive path. mutex_ guards the
 * controller, its queue, the chosen module and the name, while the flags are atomics read without
 * it. A power-off discards the controller, and initData() builds the next.
 */
#include "reader/ipos-ble/VPosBluetooth2Mode.h"

#include "platform/foundation/Log.h"

namespace zorv::ipos {

VPosBluetooth2Mode& VPosBluetooth2Mode::getInstance() {
    static VPosBluetooth2Mode* instance = new VPosBluetooth2Mode(); // lives for the process
    return *instance;
}

VPosBluetooth2Mode::VPosBluetooth2Mode() {
    initData();
}

// Does nothing while a controller exists, so callers may repeat it. After a power-off it builds a
// new pair and clears the chosen module, but keeps BTName so the same reader can be opened again.
void VPosBluetooth2Mode::initData() {
    std::lock_guard guard(mutex_);
    if (sensor_)
        return;
    io_queue = std::make_shared<SerialQueue>("com.zorv.vposbt.2mode.queue");
    sensor_ = std::make_shared<CBController>(io_queue.get(), [this] { return timing(); });
    sensor_->setDelegate(this);
    isOpen_.store(false);
    isScanned_.store(false);
    aMPos.reset();
    isCloseByUser_.store(false);
}

std::shared_ptr<CBController> VPosBluetooth2Mode::sensor() const {
    std::lock_guard guard(mutex_);
    return sensor_;
}

MyPeripheralPtr VPosBluetooth2Mode::chosen() const {
    std::lock_guard guard(mutex_);
    return aMPos;
}

// An empty name forgets the reader: the call blocks until the link drops or bleCloseWaitMs runs
// out, then clears the state even if no report came. Another name is only stored; a link already
// up stays up.
void VPosBluetooth2Mode::setBluetoothAddress(const QString& name) {
    MyPeripheralPtr module;
    {
        std::lock_guard guard(mutex_);
        BTName = name;
        module = aMPos;
    }
    isCloseByUser_.store(true);
    if (name.isEmpty() && module) {
        // sensor() locks mutex_ itself and the mutex is not recursive, so the guard above must be
        // released first.
        if (const auto controller = sensor()) {
            controller->disconnectDevice(module);
            const IPosTiming t = timing();
            std::unique_lock lock(closeMutex_);
            t.clock->waitFor(lock, closeCv_, t.bleCloseWaitMs, [this] { return !isOpen_.load(); });
            t.clock->waitFor(lock, closeCv_, t.bleCloseSettleMs, [] { return false; });
        }
    }
    if (name.isEmpty())
        setDisconnect();
}

QString VPosBluetooth2Mode::getBluetoothAddress() const {
    std::lock_guard guard(mutex_);
    return BTName;
}

// Each path that cannot start a connection raises the quit request again. Reaching connectDevice()
// is not yet a link: didConnectPeripheral() marks it open.
void VPosBluetooth2Mode::open() {
    setNeedQuit(false);
    isCloseByUser_.store(false);
    if (isOpen_.load())
        return;
    if (getBluetoothAddress().isEmpty()) {
        setNeedQuit(true);
        return;
    }
    initData();
    const auto controller = sensor();
    if (!controller) {
        setNeedQuit(true);
        return;
    }
    MyPeripheralPtr target;
    {
        std::lock_guard guard(mutex_);
        for (const MyPeripheralPtr& m : controller->devicesList())
            if (m->advName() == BTName) {
                // The first module with the name wins. aMPos is set before connecting because the
                // connect report is matched against it.
                aMPos = m;
                break;
            }
        target = aMPos;
    }
    if (target)
        controller->connectDevice(target);
    else
        setNeedQuit(true);
}

void VPosBluetooth2Mode::close() {
    setNeedQuit(true);
}

void VPosBluetooth2Mode::write(const QByteArray& bytes) {
    const MyPeripheralPtr module = chosen();
    if (!isOpen_.load() || !module)
        return;
    module->sendTransparentData(bytes, 0);
}

void VPosBluetooth2Mode::scanMPos(qint64 timeoutSeconds) {
    const auto controller = sensor();
    if (!controller)
        return;
    isScanned_.store(false);
    const IPosTiming t = timing();
    // One second less than asked goes to the timer: 10 gives 9.
    mTimer.start(t, t.ms(timeoutSeconds - 1), [this] { mScanTimer(); });
    controller->startScan();
}

void VPosBluetooth2Mode::mScanTimer() {
    // Set before the observer is told, so it can already fetch the names from its callback.
    isScanned_.store(true);
    if (const auto controller = sensor())
        controller->stopScan();
    if (BluetoothDelegate2Mode* d = delegate())
        d->finishScanMPos2Mode();
}

void VPosBluetooth2Mode::stopMPos() {
    // The timer or an earlier stop got here first. Stopping this way does not call
    // finishScanMPos2Mode().
    if (isScanned_.exchange(true))
        return;
    mTimer.invalidate();
    if (const auto controller = sensor())
        controller->stopScan();
}

std::optional<QStringList> VPosBluetooth2Mode::getAllOnlineMPosName() const {
    const auto controller = sensor();
    if (!isScanned_.load() || !controller)
        return std::nullopt;
    QStringList names;
    for (const MyPeripheralPtr& m : controller->devicesList())
        if (const auto name = m->advName())
            names << *name;
    return names;
}

qint64 VPosBluetooth2Mode::getCBCentralManagerState() const {
    const auto controller = sensor();
    return controller ? controller->getCBCentralManagerState() : 0;
}

BlePeripheralPtr VPosBluetooth2Mode::getPeripheral(const QString& name) const {
    if (const auto controller = sensor())
        for (const MyPeripheralPtr& m : controller->devicesList())
            if (m->advName() == name)
                return m->peripheral();
    return nullptr;
}

bool VPosBluetooth2Mode::isIvtPeripheral(const QString& name) const {
    const auto controller = sensor();
    return controller && controller->ivtDevicesList().contains(name);
}

void VPosBluetooth2Mode::setDelegate(BluetoothDelegate2Mode* delegate) {
    delegate_.store(delegate);
    if (delegate)
        initData();
}

void VPosBluetooth2Mode::setConnect() {
    isOpen_.store(true);
    linkStateChanged();
}

void VPosBluetooth2Mode::setDisconnect() {
    {
        std::lock_guard guard(mutex_);
        aMPos.reset();
    }
    isOpen_.store(false);
    setNeedQuit(true);
    { std::lock_guard guard(closeMutex_); }
    // The brief lock on closeMutex_ after isOpen_ changes keeps a waiter from testing the old
    // value and then missing this wake-up.
    closeCv_.notify_all();
}

void VPosBluetooth2Mode::dropped() {
    // The facade hears first, so the operation it was running is ended by
    // the drop's own report rather than answering a time-out as well.
    IPosFacade* facade = esc();
    if (facade && !isCloseByUser_.load())
        facade->onRequestMposDisconnected();
    setDisconnect();
}

void VPosBluetooth2Mode::didConnectPeripheral(const MyPeripheralPtr& module) {
    if (module != chosen())
        return;
    // Reception is set up before the link counts as open, so a reply to the first write has a
    // receiver.
    module->setTransDataNotification(true);
    module->setTransDataDelegate(this);
    setConnect();
}

void VPosBluetooth2Mode::didDisconnectPeripheral(const MyPeripheralPtr& module) {
    if (module && module == chosen())
        dropped();
    // Cleared last, since dropped() reads it to decide whether the facade hears.
    isCloseByUser_.store(false);
}

void VPosBluetooth2Mode::didPeripheralFound(const MyPeripheralPtr& module) {
    if (BluetoothDelegate2Mode* d = delegate())
        d->onBluetoothName2Mode(module->advName());
}

void VPosBluetooth2Mode::isBluetoothCurrentlyPowerOff() {
    mTimer.invalidate();
    std::shared_ptr<CBController> controller;
    std::shared_ptr<SerialQueue> queue;
    bool wasOpen = false;
    {
        std::lock_guard guard(mutex_);
        controller = std::move(sensor_);
        queue = std::move(io_queue);
        wasOpen = aMPos != nullptr && isOpen_.load();
    }
    // A repeated power-off report finds the controller already moved out and ends here.
    if (!controller)
        return;
    controller->stopScan();
    // With the radio off the link is gone: treated as a drop, so the link
    // can be opened again once the radio is back.
    if (wasOpen) {
        dropped();
    } else {
        std::lock_guard guard(mutex_);
        aMPos.reset();
    }
    if (BluetoothDelegate2Mode* d = delegate())
        d->bluetoothIsPowerOff2Mode();
    // This report runs on the controller's own queue: both go once it returns.
    mainAsync([controller = std::move(controller), queue = std::move(queue)]() mutable {
        // The controller goes first because it was given a raw pointer to the queue.
        controller.reset();
        queue.reset();
    });
}

void VPosBluetooth2Mode::isBluetoothCurrentlyPowerOn() {
    if (BluetoothDelegate2Mode* d = delegate())
        d->bluetoothIsPowerOn2Mode();
}

void VPosBluetooth2Mode::didReceiveTransparentData(MyPeripheral& module, const QByteArray& bytes) {
    const MyPeripheralPtr current = chosen();
    if (current.get() != &module)
        return;
    if (isReceiver())
        receivePacketByExit(bytes);
    else
        appendBuffer(bytes);
}

} // namespace zorv::ipos
