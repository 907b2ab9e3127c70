/*
 * Simulates the permission prompt: a request is answered at once from the stored status, or queued
 * while answers are held. Callbacks run outside the mutex, so they may call back into this object.
 */
#include "platform/audio/MicrophonePermission.h"

#include <thread>

namespace zorv {

MicrophonePermission& MicrophonePermission::shared() {
    static MicrophonePermission permission;
    return permission;
}

MicrophonePermission::Status MicrophonePermission::authorizationStatus() const {
    std::lock_guard guard(mutex_);
    return status_;
}

// The answer runs on a short-lived thread, but the join keeps the caller here until it has
// returned, so an answer must not wait for the asking thread.
void MicrophonePermission::requestRecordPermission(Answer answer) {
    bool granted = false;
    {
        std::lock_guard guard(mutex_);
        if (hold_) {
            held_.push_back(std::move(answer));
            return;
        }
        // A user who refused before is not asked again.
        granted = status_ == Status::Authorized || status_ == Status::NotDetermined;
        if (granted)
            status_ = Status::Authorized;
    }
    // The answer never comes on the asking thread.
    std::thread([answer = std::move(answer), granted] { answer(granted); }).join();
}

void MicrophonePermission::setStatus(Status status) {
    std::lock_guard guard(mutex_);
    status_ = status;
}

void MicrophonePermission::setHoldAnswers(bool hold) {
    std::lock_guard guard(mutex_);
    hold_ = hold;
}

// Runs the answers on the calling thread in the order of the requests. A refusal leaves the status
// as it was.
void MicrophonePermission::answerHeldRequests(bool granted) {
    std::vector<Answer> held;
    {
        std::lock_guard guard(mutex_);
        held.swap(held_);
        if (granted)
            status_ = Status::Authorized;
    }
    for (const Answer& answer : held)
        answer(granted);
}

int MicrophonePermission::heldRequestCount() const {
    std::lock_guard guard(mutex_);
    return int(held_.size());
}

} // namespace zorv
