/*
 * Declares a transport that finds, connects and talks to a reader through a CBController, and the
 * observer interface that hears its scan and radio events. The host scans, sets a name and calls
 * open(); the controller and module then report back through the overrides, which update the
 * atomics and the chosen module.
 */
#pragma once

#include "reader/ipos-ble/BleScanTimer.h"
#include "reader/ipos-ble/CBController.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// The host's scan observer of the two-mode transport.
class BluetoothDelegate2Mode {
public:
    virtual ~BluetoothDelegate2Mode() = default;
    // The name is nullopt for a module that advertises none.
    virtual void onBluetoothName2Mode(const std::optional<QString>& name) { Q_UNUSED(name); }
    // Comes when the scan time runs out, not after stopMPos().
    virtual void finishScanMPos2Mode() {}
    virtual void bluetoothIsPowerOff2Mode() {}
    virtual void bluetoothIsPowerOn2Mode() {}
};

// Pos type 3: reader frames over a transparent-UART module, through the
// central controller and the module object.
class VPosBluetooth2Mode : public Vpos, public CBControllerDelegate, public MyPeripheralDelegate {
public:
    static VPosBluetooth2Mode& getInstance();

    void initData();
    void setBluetoothAddress(const QString& name) override;
    QString getBluetoothAddress() const override;
    void open() override;
    bool isConnected() const override { return isOpen_.load(); }
    void close() override;
    void write(const QByteArray& bytes) override;

    void scanMPos(qint64 timeoutSeconds);
    void mScanTimer();
    void stopMPos();
    // Gives nullopt until a scan has ended, or without a controller; an empty list means no named
    // module was found.
    std::optional<QStringList> getAllOnlineMPosName() const;
    qint64 getCBCentralManagerState() const;
    BlePeripheralPtr getPeripheral(const QString& name) const;
    bool isIvtPeripheral(const QString& name) const;
    void setDelegate(BluetoothDelegate2Mode* delegate);
    BluetoothDelegate2Mode* delegate() const { return delegate_.load(); }
    void setConnect();
    void setDisconnect();
    bool isCloseByUser() const { return isCloseByUser_.load(); }
    void setIsCloseByUser(bool v) { isCloseByUser_.store(v); }
    bool isScanned() const { return isScanned_.load(); }
    // The controller, while there is one.
    std::shared_ptr<CBController> sensor() const;
    MyPeripheralPtr chosen() const;

    // --- controller and module reports ---
    void didConnectPeripheral(const MyPeripheralPtr& module) override;
    void didDisconnectPeripheral(const MyPeripheralPtr& module) override;
    void didPeripheralFound(const MyPeripheralPtr& module) override;
    void isBluetoothCurrentlyPowerOff() override;
    void isBluetoothCurrentlyPowerOn() override;
    void didReceiveTransparentData(MyPeripheral& module, const QByteArray& bytes) override;

private:
    VPosBluetooth2Mode();
    // The link went without being asked to.
    void dropped();

    std::atomic<bool> isOpen_{false};
    std::atomic<bool> isScanned_{false};
    // Set by setBluetoothAddress() and cleared by open() or a disconnect report; while set, a drop
    // is not passed to the facade.
    std::atomic<bool> isCloseByUser_{false};
    // Guards sensor_, io_queue, aMPos and BTName. Not recursive: sensor() and chosen() must not be
    // called with it held.
    mutable std::mutex mutex_;
    std::shared_ptr<CBController> sensor_;
    std::shared_ptr<SerialQueue> io_queue;
    // Picked by open() and null after a disconnect; connect reports and data from other modules
    // are ignored.
    MyPeripheralPtr aMPos;
    QString BTName;
    BleScanTimer mTimer;
    // Not owned, so the host must clear it before its observer goes.
    std::atomic<BluetoothDelegate2Mode*> delegate_{nullptr};
    // Wakes the wait for the library's own disconnection.
    std::mutex closeMutex_;
    std::condition_variable closeCv_;
};

} // namespace zorv::ipos
