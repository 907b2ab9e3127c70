/*
 * Turns a phone's interface and lets a caller wait for the turn, while a tablet is left as it
 * stands. requestOrientation() narrows the allowed mask, stores the completion and queues the
 * forcing; notifyRotation() later releases whoever waits. A new completion replaces one still
 * pending, which then never runs.
 */
#include "scenes/framework/PcOrientationManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "scenes/framework/UIKitExtension.h"

#include <QVersionNumber>

namespace zorv {

PcOrientationManager& PcOrientationManager::instance() {
    static PcOrientationManager manager;
    return manager;
}

PcOrientationManager::PcOrientationManager() {
    resetForTesting();
}

void PcOrientationManager::resetForTesting() {
    didRotateBlock_ = nullptr;
    catchRotate_ = nullptr;
    supportedInterfaceOrientation_ =
        isPad() ? InterfaceOrientationMask::All : InterfaceOrientationMask::Portrait;
}

int PcOrientationManager::currentOrientation() {
    return Application::shared().statusBarOrientation();
}

bool PcOrientationManager::isLandscape() {
    return InterfaceOrientation::isLandscape(currentOrientation());
}

void PcOrientationManager::requestOrientation(int orientation, Callback completion) {
    if (isPad()) {
        if (completion)
            completion();
        return;
    }
    supportedInterfaceOrientation_ = InterfaceOrientation::isLandscape(orientation)
                                         ? InterfaceOrientationMask::Landscape
                                         : InterfaceOrientationMask::Portrait;
    const bool landscape = InterfaceOrientation::isLandscape(orientation);
    // A request without a completion leaves an earlier one waiting, together with the side it
    // waits for. The later comparison with pendingLandscape_ keeps a portrait request that is
    // already satisfied from releasing a callback that waits for landscape.
    if (completion) {
        didRotateBlock_ = std::move(completion);
        pendingLandscape_ = landscape;
    }
    const unsigned request = ++requests_;
    mainAsync([this, orientation, request, landscape] {
        // An answer that comes before the rotation to the other orientation
        // took place asks for the one the interface still has: waiting for a
        // rotation would hold the payment forever.
        if (request == requests_ && isLandscape() == landscape) {
            if (didRotateBlock_ && pendingLandscape_ == landscape)
                std::exchange(didRotateBlock_, nullptr)();
            return;
        }
        force(orientation);
    });
}

void PcOrientationManager::force(int orientation) {
    Device& device = Device::current();
    const QVersionNumber version = QVersionNumber::fromString(device.systemVersion());
    // The rotation call takes no orientation, so from version 16 the mask stored by
    // requestOrientation() is what names the side.
    if (version >= QVersionNumber(16)) {
        Application::shared().attemptRotationToDeviceOrientation();
        return;
    }
    // Writing a different orientation first makes the second write a change
    // even when the device already reports the requested one.
    device.setOrientation(orientation == InterfaceOrientation::Portrait
                              ? InterfaceOrientation::LandscapeLeft
                              : InterfaceOrientation::Portrait);
    device.setOrientation(orientation);
}

void PcOrientationManager::notifyRotation() {
    // The slot is emptied before the callback runs, so a callback that requests another rotation
    // can store its own completion without losing it.
    if (Callback pending = std::exchange(didRotateBlock_, nullptr))
        pending();
    if (catchRotate_)
        catchRotate_();
}

} // namespace zorv
