/*
 * Guards a peripheral's name, delegate and service list with one mutex, and posts its reports to
 * the delivery it was given. The posted task keeps the peripheral alive until it has run.
 */
#include "platform/ble/BlePeripheral.h"

namespace zorv {

std::optional<QString> BlePeripheral::name() const {
    std::lock_guard guard(mutex_);
    return name_;
}

void BlePeripheral::setName(const std::optional<QString>& name) {
    std::lock_guard guard(mutex_);
    name_ = name;
}

void BlePeripheral::setDelegate(BlePeripheralDelegate* delegate) {
    std::lock_guard guard(mutex_);
    delegate_ = delegate;
}

BlePeripheralDelegate* BlePeripheral::delegate() const {
    std::lock_guard guard(mutex_);
    return delegate_;
}

QList<BleServicePtr> BlePeripheral::services() const {
    std::lock_guard guard(mutex_);
    return services_;
}

void BlePeripheral::setServices(const QList<BleServicePtr>& services) {
    std::lock_guard guard(mutex_);
    services_ = services;
}

void BlePeripheral::report(std::function<void(BlePeripheralDelegate&)> report) {
    // The delegate is read when the report runs: one set meanwhile gets it.
    delivery_->post([self = shared_from_this(), report = std::move(report)] {
        // delegate() has let go of the mutex by the time the report runs, so the delegate may call
        // services() or setDelegate() without a deadlock.
        if (BlePeripheralDelegate* d = self->delegate())
            report(*d);
    });
}

} // namespace zorv
