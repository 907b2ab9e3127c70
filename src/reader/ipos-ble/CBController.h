#pragma once

#include "platform/ble/BleCentral.h"
#include "platform/foundation/Dispatch.h"
#include "reader/ipos-ble/MyPeripheral.h"

#include <QStringList>

namespace zorv::ipos {

class CBControllerDelegate {
public:
    virtual ~CBControllerDelegate() = default;
    virtual void didUpdatePeripheralList(const QList<MyPeripheralPtr>& list) { Q_UNUSED(list); }
    virtual void didConnectPeripheral(const MyPeripheralPtr& module) = 0;
    virtual void didDisconnectPeripheral(const MyPeripheralPtr& module) = 0;
    virtual void didPeripheralFound(const MyPeripheralPtr& module) = 0;
    virtual void isBluetoothCurrentlyPowerOff() = 0;
    virtual void isBluetoothCurrentlyPowerOn() = 0;
    virtual void isBluetoothCurrentlyUnauthorized() {}
};

// The central of the two-mode transport: scans for every module, keeps one
// MyPeripheral per module seen, connects them, finds the Device Information
// and transparent UART services and routes values and write completions to
// the module, its connection parameters and its air patch.
class CBController : public BleCentralDelegate, public BlePeripheralDelegate {
public:
    enum State {
        Scanning = 1,
        Connecting = 2,
        Connected = 3,
        Disconnected = 5,
        PoweredOff = 6,
        PoweredOn = 7,
        Unauthorized = 8
    };

    CBController(SerialQueue* queue, IPosTimingSource timing);
    ~CBController() override;

    void startScan();
    void stopScan();
    void connectDevice(const MyPeripheralPtr& module);
    // Returns at once; the connection is cancelled once every credit came
    // back, or after the wait's limit.
    void disconnectDevice(const MyPeripheralPtr& module);
    void configureTransparentServiceUUID(const std::optional<QString>& service,
                                         const std::optional<QString>& tx,
                                         const std::optional<QString>& rx);
    void configureDeviceInformationServiceUUID(const std::optional<QString>& uuid1,
                                               const std::optional<QString>& uuid2);
    static QByteArray hexStrToData(const QString& text);
    qint64 getCBCentralManagerState() const;
    bool isLECapableHardware(BleCentralState state);

    QList<MyPeripheralPtr> devicesList() const;
    QStringList ivtDevicesList() const;
    int state() const { return state_.load(); }
    void setDelegate(CBControllerDelegate* d) { delegate_.store(d); }
    bool isISSCPeripheral() const { return isISSCPeripheral_.load(); }

    // --- central and peripheral reports ---
    void centralDidUpdateState(BleCentralState state) override;
    void didDiscoverPeripheral(const BlePeripheralPtr& peripheral, const BleAdvertisement& ad,
                               int rssi) override;
    void didConnectPeripheral(const BlePeripheralPtr& peripheral) override;
    void didFailToConnectPeripheral(const BlePeripheralPtr& peripheral,
                                    const BleResult& error) override;
    void didDisconnectPeripheral(const BlePeripheralPtr& peripheral,
                                 const BleResult& error) override;
    void didDiscoverServices(BlePeripheral& peripheral, const BleResult& error) override;
    void didDiscoverCharacteristics(BlePeripheral& peripheral, const BleServicePtr& service,
                                    const BleResult& error) override;
    void didUpdateValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                        const BleResult& error) override;
    void didWriteValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                       const BleResult& error) override;
    void didUpdateNotificationState(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                                    const BleResult& error) override;

private:
    void addDiscoverPeripheral(const BlePeripheralPtr& peripheral,
                               const std::optional<QString>& advName);
    MyPeripheralPtr storeMyPeripheral(const BlePeripheralPtr& peripheral);
    MyPeripheralPtr retrieveMyPeripheral(const BlePeripheral& peripheral) const;
    void removeMyPeripheral(const BlePeripheralPtr& peripheral);
    void updateMyPeripheralForNewConnected(const MyPeripheralPtr& module);
    void updateMyPeripheralForDisconnect(const MyPeripheralPtr& module);
    CBControllerDelegate* delegate() const { return delegate_.load(); }

    SerialQueue* const queue_;
    const IPosTimingSource timing_;
    std::unique_ptr<BleCentral> manager_;
    mutable std::mutex mutex_;
    QList<MyPeripheralPtr> devicesList_;
    QList<MyPeripheralPtr> connectedPeripheralList_;
    QStringList ivtDevicesList_;
    std::optional<BleUuid> transServiceUUID_, transTxUUID_, transRxUUID_;
    std::optional<BleUuid> disUUID1_, disUUID2_;
    std::atomic<bool> isISSCPeripheral_{false};
    std::atomic<int> state_{Scanning};
    std::atomic<CBControllerDelegate*> delegate_{nullptr};
    // Discoveries still queued from an earlier scan are not this scan's: the
    // latest scan counts them from the moment its marker runs on the queue.
    std::atomic<quint64> scanStarted_{0};
    const std::shared_ptr<std::atomic<quint64>> scanReached_ =
        std::make_shared<std::atomic<quint64>>(0);
    // The disconnection waits run here, and stop early when the controller goes.
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    bool stopping_ = false;
    std::unique_ptr<SerialQueue> temp_;
};

} // namespace zorv::ipos
