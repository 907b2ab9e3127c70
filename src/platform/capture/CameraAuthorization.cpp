/*
 * Keeps one process-wide camera permission behind a mutex and gives each answer on a thread other
 * than the caller's. A request is either settled at once from the status or parked in a list that
 * answerHeldRequests empties later.
 */
#include "platform/capture/CameraAuthorization.h"

#include <thread>

namespace zorv {

CameraAuthorization& CameraAuthorization::shared() {
    static CameraAuthorization authorization;
    return authorization;
}

CaptureAuthorizationStatus CameraAuthorization::status() const {
    std::lock_guard guard(mutex_);
    return status_;
}

void CameraAuthorization::requestAccess(Answer answer) {
    bool granted = false;
    {
        std::lock_guard guard(mutex_);
        if (hold_) {
            held_.push_back(std::move(answer));
            return;
        }
        // Denied and Restricted stay as they are and answer false.
        granted = status_ == CaptureAuthorizationStatus::Authorized ||
                  status_ == CaptureAuthorizationStatus::NotDetermined;
        if (granted)
            status_ = CaptureAuthorizationStatus::Authorized;
    }
    // Joining means the answer has finished when this returns, so it must not wait for the calling
    // thread. The mutex is already released, so it may call back into this object.
    std::thread([answer = std::move(answer), granted] { answer(granted); }).join();
}

void CameraAuthorization::setStatus(CaptureAuthorizationStatus status) {
    std::lock_guard guard(mutex_);
    status_ = status;
}

void CameraAuthorization::setHoldAnswers(bool hold) {
    std::lock_guard guard(mutex_);
    hold_ = hold;
}

void CameraAuthorization::answerHeldRequests(bool granted) {
    std::vector<Answer> held;
    {
        std::lock_guard guard(mutex_);
        // Taking the list under the lock leaves later held requests for the next call.
        held.swap(held_);
        status_ =
            granted ? CaptureAuthorizationStatus::Authorized : CaptureAuthorizationStatus::Denied;
    }
    for (const Answer& answer : held)
        std::thread([&answer, granted] { answer(granted); }).join();
}

int CameraAuthorization::heldRequestCount() const {
    std::lock_guard guard(mutex_);
    return int(held_.size());
}

} // namespace zorv
