#pragma once

#include "platform/ble/BleDelivery.h"
#include "platform/ble/BleGatt.h"

#include <atomic>

namespace zorv {

// What a peripheral reports; every call runs on its central's queue.
class BlePeripheralDelegate {
public:
    virtual ~BlePeripheralDelegate() = default;
    virtual void didDiscoverServices(BlePeripheral& peripheral, const BleResult& error) = 0;
    virtual void didDiscoverCharacteristics(BlePeripheral& peripheral, const BleServicePtr& service,
                                            const BleResult& error) = 0;
    virtual void didUpdateValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                                const BleResult& error) = 0;
    virtual void didWriteValue(BlePeripheral& peripheral, const BleCharacteristicPtr& c,
                               const BleResult& error) = 0;
    virtual void didUpdateNotificationState(BlePeripheral& peripheral,
                                            const BleCharacteristicPtr& c,
                                            const BleResult& error) = 0;
};

enum class BlePeripheralState { Disconnected = 0, Connecting = 1, Connected = 2 };

// A remote GATT server seen by a central. Requests return at once; their
// outcome reaches the delegate on the central's queue.
class BlePeripheral : public std::enable_shared_from_this<BlePeripheral> {
public:
    BlePeripheral(QString identifier, std::optional<QString> name, BleDeliveryPtr delivery)
        : identifier_(std::move(identifier)), name_(std::move(name)),
          delivery_(std::move(delivery)) {}
    virtual ~BlePeripheral() = default;

    const QString& identifier() const { return identifier_; }
    std::optional<QString> name() const;
    void setName(const std::optional<QString>& name);
    BlePeripheralState state() const { return state_.load(); }

    void setDelegate(BlePeripheralDelegate* delegate);
    BlePeripheralDelegate* delegate() const;

    QList<BleServicePtr> services() const;

    // An empty filter asks for everything.
    virtual void discoverServices(const QList<BleUuid>& filter) = 0;
    virtual void discoverCharacteristics(const QList<BleUuid>& filter,
                                         const BleServicePtr& service) = 0;
    virtual void readValue(const BleCharacteristicPtr& c) = 0;
    virtual void writeValue(const QByteArray& value, const BleCharacteristicPtr& c,
                            BleWriteType type) = 0;
    virtual void setNotifyValue(bool on, const BleCharacteristicPtr& c) = 0;
    // The most one write of this type carries.
    virtual int maximumWriteValueLength(BleWriteType type) const = 0;
    // The longest value an attribute holds, whatever the link.
    static constexpr int MaxAttributeLength = 512;

    // --- for backends ---
    void setState(BlePeripheralState state) { state_.store(state); }
    void setServices(const QList<BleServicePtr>& services);
    // Runs `report` with the delegate on the central's queue.
    void report(std::function<void(BlePeripheralDelegate&)> report);

private:
    const QString identifier_;
    mutable std::mutex mutex_;
    std::optional<QString> name_;
    BlePeripheralDelegate* delegate_ = nullptr;
    QList<BleServicePtr> services_;
    std::atomic<BlePeripheralState> state_{BlePeripheralState::Disconnected};
    const BleDeliveryPtr delivery_;
};
using BlePeripheralPtr = std::shared_ptr<BlePeripheral>;

} // namespace zorv
