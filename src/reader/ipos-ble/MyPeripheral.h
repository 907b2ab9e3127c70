#pragma once

#include "reader/ipos-ble/ISError.h"
#include "reader/ipos-ble/ReliableBurstData.h"
#include "reader/ipos-device/IPosTiming.h"

#include <deque>
#include <functional>

namespace zorv {
class SerialQueue;
}

namespace zorv::ipos {

class MyPeripheral;
// The limits in force: a transport's timing may change after its modules exist.
using IPosTimingSource = std::function<IPosTiming()>;

// The module's 9-byte connection-parameter record, 16-bit values little-endian.
struct ConnectionParameterFormat {
    quint8 status = 0;
    quint16 minInterval = 0;       // 1.25 ms
    quint16 maxInterval = 0;       // 1.25 ms
    quint16 latency = 0;           // connection events
    quint16 connectionTimeout = 0; // 10 ms
    static constexpr qsizetype Size = 9;
    QByteArray bytes() const;
    // None for fewer than 9 bytes; bytes past the record are not read.
    static std::optional<ConnectionParameterFormat> fromBytes(const QByteArray& bytes);
    bool operator==(const ConnectionParameterFormat&) const = default;
};

// What a module tells its observers. Every call has a default that does
// nothing: an observer answers what it overrides.
class MyPeripheralDelegate {
public:
    virtual ~MyPeripheralDelegate() = default;
    virtual void didUpdateConnectionParameterAllowStatus(MyPeripheral&, bool) {}
    virtual void didUpdateConnectionParameterStatus(MyPeripheral&, bool changed, quint16 intervalMs,
                                                    quint16 timeoutMs, quint16 latency) {
        Q_UNUSED(changed);
        Q_UNUSED(intervalMs);
        Q_UNUSED(timeoutMs);
        Q_UNUSED(latency);
    }
    virtual void didChangePeripheralName(MyPeripheral&, const std::optional<ISError>&) {}
    virtual void didReceiveTransparentData(MyPeripheral&, const QByteArray&) {}
    virtual void didReceiveMemoryAddress(MyPeripheral&, const QByteArray& address, qint16 length,
                                         const QByteArray& data) {
        Q_UNUSED(address);
        Q_UNUSED(length);
        Q_UNUSED(data);
    }
    virtual void didWriteMemoryAddress(MyPeripheral&, const std::optional<ISError>&) {}
    virtual void didSendTransparentDataStatus(MyPeripheral&, const BleResult&) {}
    virtual void didUpdateTransDataNotifyStatus(MyPeripheral&, bool) {}
    // True for an observer that overrides didUpdateTransDataNotifyStatus:
    // only then does the module keep the notifying flag, which a
    // disconnection waits on.
    virtual bool answersTransDataNotifyStatus() const { return false; }
    // --- Device Information ---
    virtual void didUpdateManufactureName(MyPeripheral&, const QString&, const BleResult&) {}
    virtual void didUpdateModelNumber(MyPeripheral&, const QString&, const BleResult&) {}
    virtual void didUpdateSerialNumber(MyPeripheral&, const QString&, const BleResult&) {}
    virtual void didUpdateHardwareRevision(MyPeripheral&, const QString&, const BleResult&) {}
    virtual void didUpdateFirmwareRevision(MyPeripheral&, const QString&, const BleResult&) {}
    virtual void didUpdateSoftwareRevision(MyPeripheral&, const QString&, const BleResult&) {}
    virtual void didUpdateSystemId(MyPeripheral&, const QByteArray&, const BleResult&) {}
    virtual void didUpdateIEEE_11073_20601(MyPeripheral&, const QByteArray&, const BleResult&) {}
    virtual void didUpdateSpecificUUID1(MyPeripheral&, const QByteArray&, const BleResult&) {}
    virtual void didUpdateSpecificUUID2(MyPeripheral&, const QByteArray&, const BleResult&) {}
};

// One transparent-UART module: its peripheral, the characteristics the
// controller found, its observers, its reliable-burst transmitter, its
// connection-parameter exchange and its air-patch commands.
class MyPeripheral : public std::enable_shared_from_this<MyPeripheral> {
public:
    // `queue` runs the connection-parameter poll; the module never outlives it.
    MyPeripheral(BlePeripheralPtr peripheral, std::optional<QString> advName, SerialQueue* queue,
                 IPosTimingSource timing);

    // --- data path ---
    // Write type 0 with response, 1 without; answers the type used. A frame
    // goes in ordered pieces of at most what one write of that type carries.
    qint64 sendTransparentData(const QByteArray& bytes, qint64 type);
    void setTransDataNotification(bool on);
    void readManufactureName();
    void readModelNumber();
    void readSerialNumber();
    void readHardwareRevision();
    void readFirmwareRevision();
    void readSoftwareRevison();
    void readSystemID();
    void readCertificationData();
    void readSpecificUUID1();
    void readSpecificUUID2();

    // --- connection parameters ---
    void checkIsAllowUpdateConnectionParameter();
    std::optional<ISError> setMaxConnectionInterval(quint16 intervalMs, quint16 timeoutMs,
                                                    quint16 latency);
    void readConnectionParameters();
    void checkConnectionParameterStatus();
    ConnectionParameterFormat retrieveBackupConnectionParameter() const;
    bool compareBackupConnectionParameter(const ConnectionParameterFormat& record);
    void updateBackupConnectionParameter(const ConnectionParameterFormat& record);
    // A value of the connection-parameter characteristic.
    void connectionParameterValue(const QByteArray& value);
    ConnectionParameterFormat connectionParameter() const;

    // --- air patch ---
    void sendVendorMPEnable();
    void readMemoryValue(quint16 address, quint8 length);
    void writeMemoryValue(quint16 address, quint8 length, const QByteArray& data);
    void readE2promValue(quint16 address, quint8 length);
    void writeE2promValue(quint16 address, quint8 length, const QByteArray& data);
    void changePeripheralName(const QString& name);
    void changePeripheralNameMemory(const QString& name);
    void checkQueuedTask();
    void updateAirPatchEvent(const QByteArray& event);
    // The 16-byte name field: whole UTF-8 characters, zero-padded.
    static QByteArray nameField(const QString& name);

    // --- fields ---
    const BlePeripheralPtr& peripheral() const { return peripheral_; }
    std::optional<QString> advName() const;
    void setAdvName(const std::optional<QString>& name);
    quint8 connectStaus() const { return connectStaus_.load(); }
    void setConnectStaus(quint8 v) { connectStaus_.store(v); }
    bool canSendData() const { return canSendData_.load(); }
    void setCanSendData(bool v) { canSendData_.store(v); }
    bool isNotifying() const { return isNotifying_.load(); }
    void setIsNotifying(bool v) { isNotifying_.store(v); }
    bool vendorMPEnable() const { return vendorMPEnable_.load(); }
    qint16 airPatchAction() const { return airPatchAction_.load(); }
    ReliableBurstData& transmit() { return *transmit_; }

    void setTransDataDelegate(MyPeripheralDelegate* d) { transDataDelegate_.store(d); }
    MyPeripheralDelegate* transDataDelegate() const { return transDataDelegate_.load(); }
    void setProprietaryDelegate(MyPeripheralDelegate* d) { proprietaryDelegate_.store(d); }
    MyPeripheralDelegate* proprietaryDelegate() const { return proprietaryDelegate_.load(); }
    void setDeviceInfoDelegate(MyPeripheralDelegate* d) { deviceInfoDelegate_.store(d); }
    MyPeripheralDelegate* deviceInfoDelegate() const { return deviceInfoDelegate_.load(); }

    enum class Char {
        AirPatch,
        TransparentDataWrite,
        TransparentDataRead,
        ConnectionParameter,
        ManufactureName,
        ModelNumber,
        SerialNumber,
        HardwareRevision,
        FirmwareRevision,
        SoftwareRevision,
        SystemID,
        CertDataList,
        Specific1,
        Specific2,
        Count
    };
    BleCharacteristicPtr characteristic(Char which) const;
    void setCharacteristic(Char which, const BleCharacteristicPtr& c);

private:
    void read(Char which);
    void writeAirPatch(const QByteArray& record);
    void enableVendorModeIfNeeded();

    const BlePeripheralPtr peripheral_;
    SerialQueue* const queue_;
    const IPosTimingSource timing_;
    mutable std::mutex mutex_;
    std::optional<QString> advName_;
    BleCharacteristicPtr chars_[int(Char::Count)];
    std::deque<std::function<void()>> queuedTask_;
    ConnectionParameterFormat backupConnectionParameter_;
    ConnectionParameterFormat connectionParameter_;
    quint8 updateConnectionParameterStep_ = 0;
    std::atomic<quint8> connectStaus_{0};
    std::atomic<bool> canSendData_{false};
    std::atomic<bool> vendorMPEnable_{false};
    std::atomic<bool> isNotifying_{false};
    std::atomic<qint16> airPatchAction_{0};
    std::atomic<MyPeripheralDelegate*> transDataDelegate_{nullptr};
    std::atomic<MyPeripheralDelegate*> proprietaryDelegate_{nullptr};
    std::atomic<MyPeripheralDelegate*> deviceInfoDelegate_{nullptr};
    const std::shared_ptr<ReliableBurstData> transmit_ = std::make_shared<ReliableBurstData>();
};
using MyPeripheralPtr = std::shared_ptr<MyPeripheral>;

} // namespace zorv::ipos
