/*
 * Holds the changeable parts of discovered services and characteristics behind a mutex per object.
 * Getters return copies taken under the lock, so a caller can go on using a value or list while
 * another thread replaces it.
 */
#include "platform/ble/BleGatt.h"

namespace zorv {

QByteArray BleCharacteristic::value() const {
    std::lock_guard guard(mutex_);
    return value_;
}

void BleCharacteristic::setValue(const QByteArray& value) {
    std::lock_guard guard(mutex_);
    value_ = value;
}

bool BleCharacteristic::isNotifying() const {
    std::lock_guard guard(mutex_);
    return notifying_;
}

void BleCharacteristic::setNotifying(bool on) {
    std::lock_guard guard(mutex_);
    notifying_ = on;
}

QList<BleCharacteristicPtr> BleService::characteristics() const {
    std::lock_guard guard(mutex_);
    return characteristics_;
}

void BleService::setCharacteristics(const QList<BleCharacteristicPtr>& list) {
    std::lock_guard guard(mutex_);
    characteristics_ = list;
}

} // namespace zorv
