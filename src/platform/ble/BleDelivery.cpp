/*
 * Queues reports on the serial queue or the main thread, and runs each only if the delivery is
 * still alive by then.
 */
#include "platform/ble/BleDelivery.h"

#include "platform/foundation/Dispatch.h"

namespace zorv {

void BleDelivery::post(std::function<void()> report) {
    // The lock is held throughout the report, which makes release() on another thread wait for it.
    auto run = [self = shared_from_this(), report = std::move(report)] {
        std::lock_guard guard(self->mutex_);
        if (self->alive_)
            report();
    };
    std::lock_guard posting(postMutex_);
    if (queue_)
        queue_->async(std::move(run));
    else
        mainAsync(std::move(run));
}

void BleDelivery::release() {
    // Not nested: a running report may itself be posting.
    { std::lock_guard posting(postMutex_); }
    std::lock_guard guard(mutex_);
    alive_ = false;
}

bool BleDelivery::alive() const {
    std::lock_guard guard(mutex_);
    return alive_;
}

} // namespace zorv
