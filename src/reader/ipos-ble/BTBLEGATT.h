/*
 * Declares a serial GATT central and the interface through which it informs its transport. The
 * transport calls setup, scans, picks a peripheral and connects; found modules, link changes and
 * received bytes come back through BTSmartSensorDelegate. The class is the delegate of both its
 * central and the connected peripheral, so one object sees the whole chain from discovery to data.
 */
#pragma once

#include "platform/ble/BleCentral.h"

#include <atomic>
#include <mutex>

namespace zorv::ipos {

// What the serial GATT central tells its transport.
class BTSmartSensorDelegate {
public:
    virtual ~BTSmartSensorDelegate() = default;
    // The delegate's methods have empty bodies, so a transport overrides just those it needs.
    virtual void peripheralFound(const BlePeripheralPtr& peripheral) { Q_UNUSED(peripheral); }
    virtual void serialGATTCharValueUpdated(const QString& uuid, const QByteArray& value) {
        Q_UNUSED(uuid);
        Q_UNUSED(value);
    }
    virtual void setConnect() {}
    virtual void setDisconnect() {}
};

// A small central for modules with the 16-bit service 0xFFE0 whose
// characteristic 0xFFE1 carries data both ways.
class BTBLEGATT : public BleCentralDelegate, public BlePeripheralDelegate {
public:
    static constexpr quint16 ServiceUuid = 0xFFE0;
    static constexpr quint16 CharacteristicUuid = 0xFFE1;

    // The pointer is kept for the object's whole life and not owned, so the delegate has to
    // outlive the reports. Null is accepted and means that nobody is told.
    explicit BTBLEGATT(BTSmartSensorDelegate* delegate) : delegate_(delegate) {}
    ~BTBLEGATT() override;

    void setup(SerialQueue* queue);
    // The timeout is ignored and the result is 0; the caller ends the scan itself through
    // scanTimer.
    int findPosPeripherals(qint64 timeoutSeconds);
    void scanTimer();
    void connect(const BlePeripheralPtr& p);
    void disconnect(const BlePeripheralPtr& p);
    void write(const BlePeripheralPtr& p, const QByteArray& data);
    void notify(const BlePeripheralPtr& p, bool on);

    // These three return false when the characteristic cannot be found. True says that the request
    // was issued, not that the module has answered.
    bool writeValue(quint16 serviceUuid, quint16 characteristicUuid, const BlePeripheralPtr& p,
                    const QByteArray& data);
    bool notification(quint16 serviceUuid, quint16 characteristicUuid, const BlePeripheralPtr& p,
                      bool on);
    bool readValue(quint16 serviceUuid, quint16 characteristicUuid, const BlePeripheralPtr& p);

    static BleServicePtr findServiceFromUUIDEx(const BleUuid& uuid, const BlePeripheral& p);
    static BleCharacteristicPtr findCharacteristicFromUUIDEx(const BleUuid& uuid,
                                                             const BleService& service);
    static bool compareCBUUID(const BleUuid& first, const BleUuid& second);
    // Exchanges the two bytes: 0xFFE0 becomes 0xFFE000 | 0xFF = 0xFFE0FF, and the cast keeps the
    // low 16 bits, 0xE0FF.
    static quint16 swap(quint16 value) { return quint16(value << 8 | value >> 8); }

    // Returns a copy taken under the lock, so a caller can walk it while new reports change the
    // list.
    QList<BlePeripheralPtr> peripherals() const;
    BlePeripheralPtr activePeripheral() const;
    bool hasManager() const;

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
    BleCharacteristicPtr find(quint16 serviceUuid, quint16 characteristicUuid,
                              const BlePeripheralPtr& p) const;

    BTSmartSensorDelegate* const delegate_;
    mutable std::mutex mutex_;
    QList<BlePeripheralPtr> peripherals_;
    std::unique_ptr<BleCentral> manager_;
    // Set on connection and emptied on disconnection; null means that there is no link to report
    // as lost.
    BlePeripheralPtr activePeripheral_;
    // Not owned. It has to be the queue that the central reports on, or the scan markers lose
    // their order against the discoveries.
    SerialQueue* queue_ = nullptr;
    // Discoveries still queued from an earlier scan are not this scan's: they
    // may name a module that has left, listed ahead of the one on the air.
    // The latest scan counts them from the moment its marker runs on the
    // queue.
    std::atomic<quint64> scanStarted_{0};
    // Shared with the markers posted to the queue, which may still run after this object has been
    // destroyed.
    const std::shared_ptr<std::atomic<quint64>> scanReached_ =
        std::make_shared<std::atomic<quint64>>(0);
};

} // namespace zorv::ipos
