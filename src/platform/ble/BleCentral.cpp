/*
 * Picks the backend for new centrals from one process-wide atomic, and sends a central's reports
 * through its delivery object, which the base destructor releases.
 */
#include "platform/ble/BleCentral.h"

#include "platform/ble/QtBleCentral.h"
#include "platform/ble/SimBle.h"

#include <atomic>

namespace zorv {

namespace {
std::atomic<BleCentral::Backend> chosenBackend{BleCentral::Backend::Qt};
}

void BleCentral::setBackend(Backend backend) {
    chosenBackend.store(backend);
}

BleCentral::Backend BleCentral::backend() {
    return chosenBackend.load();
}

std::unique_ptr<BleCentral> BleCentral::create(BleCentralDelegate* delegate, SerialQueue* queue) {
    if (backend() == Backend::Simulated)
        return std::make_unique<SimBleCentral>(delegate, queue);
    return std::make_unique<QtBleCentral>(delegate, queue);
}

BleCentral::~BleCentral() {
    delivery_->release();
}

void BleCentral::report(std::function<void(BleCentralDelegate&)> report) {
    // The task carries its own copy of the delegate pointer, so it does not touch the central,
    // which may be gone when it runs.
    delivery_->post([d = delegate_, report = std::move(report)] {
        if (d)
            report(*d);
    });
}

} // namespace zorv
