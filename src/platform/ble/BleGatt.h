#pragma once

#include "platform/ble/BleUuid.h"

#include <QList>
#include <memory>
#include <mutex>
#include <optional>

namespace zorv {

class BlePeripheral;
class BleService;

// An error a central or peripheral report carries.
struct BleError {
    int code = 0;
    QString description;
};
using BleResult = std::optional<BleError>;

enum class BleWriteType { WithResponse = 0, WithoutResponse = 1 };

// Characteristic properties, as the GATT declaration numbers them.
namespace BleProperty {
constexpr int Read = 0x02;
constexpr int WriteWithoutResponse = 0x04;
constexpr int Write = 0x08;
constexpr int Notify = 0x10;
constexpr int Indicate = 0x20;
} // namespace BleProperty

// One characteristic of a discovered service. The backend fills its value and
// notifying flag before it reports them.
class BleCharacteristic {
public:
    BleCharacteristic(BleUuid uuid, int properties, const std::shared_ptr<BleService>& service)
        : uuid_(std::move(uuid)), properties_(properties), service_(service) {}

    const BleUuid& uuid() const { return uuid_; }
    int properties() const { return properties_; }
    bool has(int property) const { return (properties_ & property) != 0; }
    std::shared_ptr<BleService> service() const { return service_.lock(); }

    QByteArray value() const;
    void setValue(const QByteArray& value);
    bool isNotifying() const;
    void setNotifying(bool on);

private:
    const BleUuid uuid_;
    const int properties_;
    const std::weak_ptr<BleService> service_;
    mutable std::mutex mutex_;
    QByteArray value_;
    bool notifying_ = false;
};
using BleCharacteristicPtr = std::shared_ptr<BleCharacteristic>;

// One discovered service; its characteristics appear once discovered.
class BleService {
public:
    BleService(BleUuid uuid, const std::shared_ptr<BlePeripheral>& peripheral)
        : uuid_(std::move(uuid)), peripheral_(peripheral) {}

    const BleUuid& uuid() const { return uuid_; }
    std::shared_ptr<BlePeripheral> peripheral() const { return peripheral_.lock(); }
    QList<BleCharacteristicPtr> characteristics() const;
    void setCharacteristics(const QList<BleCharacteristicPtr>& list);

private:
    const BleUuid uuid_;
    const std::weak_ptr<BlePeripheral> peripheral_;
    mutable std::mutex mutex_;
    QList<BleCharacteristicPtr> characteristics_;
};
using BleServicePtr = std::shared_ptr<BleService>;

} // namespace zorv
