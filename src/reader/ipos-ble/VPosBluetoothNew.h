#pragma once

#include "reader/ipos-ble/BleScanTimer.h"
#include "reader/ipos-ble/LeDiscovery.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// The host's scan observer of the discovery-service transport.
class BluetoothDelegateNew {
public:
    virtual ~BluetoothDelegateNew() = default;
    virtual void onBluetoothNameNew(const QString& name) { Q_UNUSED(name); }
    virtual void finishScanMPosNew() {}
};

// Pos type 2: reader frames over a module's "ff00" or "ffe0" serial service,
// through the shared discovery and its serial service object.
class VPosBluetoothNew : public Vpos, public BLEServiceDelegate, public LeDiscoveryDelegate {
public:
    static VPosBluetoothNew& getInstance();

    void setBluetoothAddress(const QString& name) override;
    QString getBluetoothAddress() const override;
    void open() override;
    bool isConnected() const override { return isOpen_.load(); }
    void close() override;
    void write(const QByteArray& bytes) override;

    // Call on the main thread.
    void scanMPosNew(qint64 timeoutSeconds);
    void scanTimer();
    void stopMPosNew();
    QStringList getAllOnlineMPosNameNew();

    void setDelegate(BluetoothDelegateNew* delegate) { delegate_.store(delegate); }
    BluetoothDelegateNew* delegate() const { return delegate_.load(); }
    bool isScanned() const { return isScanned_.load(); }
    QList<BlePeripheralPtr> peripherals() const;
    static BLEGATTService& serialService();

    // --- reports ---
    void didPeripheralFound(const BlePeripheralPtr& peripheral, BLEService& service) override;
    void serviceDidStateChanged(BLEService& service) override;
    void serviceDidUpdated(BLEService& service, const BleCharacteristicPtr& updated) override;

private:
    VPosBluetoothNew();
    void startScan(qint64 timeoutSeconds);

    std::atomic<bool> isOpen_{false};
    std::atomic<bool> isScanned_{false};
    mutable std::mutex mutex_;
    QStringList BTnameArrs;
    QList<BlePeripheralPtr> peripherals_;
    QString BTName;
    // The link was asked for by open() and not given up since (the reader
    // forgotten, another scan): a link that comes up unwanted is ended.
    bool linkWanted_ = false;
    BleScanTimer timer_;
    std::atomic<BluetoothDelegateNew*> delegate_{nullptr};
};

} // namespace zorv::ipos
