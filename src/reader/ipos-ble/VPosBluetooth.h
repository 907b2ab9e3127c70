#pragma once

#include "platform/foundation/Dispatch.h"
#include "reader/ipos-ble/BTBLEGATT.h"
#include "reader/ipos-ble/BleScanTimer.h"
#include "reader/ipos-device/Vpos.h"

#include <QStringList>

namespace zorv::ipos {

// The host's scan observer of the serial GATT transport.
class BluetoothDelegate {
public:
    virtual ~BluetoothDelegate() = default;
    virtual void onBluetoothName(const QString& name) { Q_UNUSED(name); }
    virtual void finishScanMPos() {}
};

// Pos type 1: reader frames over a module's 0xFFE0 service, its 0xFFE1
// characteristic both ways, through a central of its own.
class VPosBluetooth : public Vpos, public BTSmartSensorDelegate {
public:
    static VPosBluetooth& getInstance();
    ~VPosBluetooth() override;

    void setBluetoothAddress(const QString& name) override;
    QString getBluetoothAddress() const override;
    void open() override;
    bool isConnected() const override { return isOpen_.load(); }
    void close() override;
    // In pieces of 64 bytes, each split further when the link takes less.
    void write(const QByteArray& bytes) override;

    void scanMPos(qint64 timeoutSeconds);
    void mScanTimer();
    void stopScan();
    // The names found, once the scan has ended.
    std::optional<QStringList> getAllOnlineMPosName() const;

    void setDelegate(BluetoothDelegate* delegate) { delegate_.store(delegate); }
    BluetoothDelegate* delegate() const { return delegate_.load(); }
    bool isScanned() const { return isScanned_.load(); }
    BTBLEGATT& sensor() { return *sensor_; }

    // --- central reports ---
    void peripheralFound(const BlePeripheralPtr& peripheral) override;
    void serialGATTCharValueUpdated(const QString& uuid, const QByteArray& value) override;
    void setConnect() override;
    void setDisconnect() override;

    static constexpr qsizetype PieceSize = 64;

private:
    VPosBluetooth();
    BlePeripheralPtr chosen() const;

    std::atomic<bool> isOpen_{false};
    std::atomic<bool> isScanned_{false};
    std::unique_ptr<SerialQueue> io_queue;
    std::unique_ptr<BTBLEGATT> sensor_;
    mutable std::mutex mutex_;
    BlePeripheralPtr aMPos;
    QString BTName;
    BleScanTimer mTimer;
    std::atomic<BluetoothDelegate*> delegate_{nullptr};
};

} // namespace zorv::ipos
