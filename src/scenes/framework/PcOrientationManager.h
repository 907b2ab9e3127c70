#pragma once

#include <functional>

namespace zorv {

// Keeps the interface orientations the library allows (the answer of every
// scene and scene changer), forces the requested orientation on a phone and
// runs the callbacks waiting for a rotation to end.
class PcOrientationManager {
public:
    using Callback = std::function<void()>;
    static PcOrientationManager& instance();

    unsigned supportedInterfaceOrientation() const { return supportedInterfaceOrientation_; }
    void setSupportedInterfaceOrientation(unsigned mask) { supportedInterfaceOrientation_ = mask; }
    // The orientation the interface stands in now.
    static int currentOrientation();

    // On a tablet runs `completion` at once. On a phone allows landscape (both
    // sides) or portrait only, keeps `completion` (when given) for the next
    // completed rotation and forces the orientation on a later turn; when the
    // interface already stands that way by then, no rotation will come and
    // the latest request's completion runs at once.
    void requestOrientation(int orientation, Callback completion = {});
    // A size transition has completed: runs the pending completion once, then
    // the standing rotation callback.
    void notifyRotation();
    static bool isLandscape();
    void setCatchRotate(Callback callback) { catchRotate_ = std::move(callback); }

    bool hasPendingCompletion() const { return static_cast<bool>(didRotateBlock_); }
    // Returns to the state of a new process (tests).
    void resetForTesting();

private:
    PcOrientationManager();
    void force(int orientation);

    unsigned supportedInterfaceOrientation_ = 2;
    Callback didRotateBlock_;
    Callback catchRotate_;
    // The orientation the pending completion waits for.
    bool pendingLandscape_ = false;
    // Numbers the requests, so only the latest one may end the wait.
    unsigned requests_ = 0;
};

} // namespace zorv
