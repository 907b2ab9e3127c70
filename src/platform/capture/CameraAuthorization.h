#pragma once

#include "platform/capture/CaptureTypes.h"

#include <functional>
#include <mutex>
#include <vector>

namespace zorv {

// The platform's permission to use the camera. Linux has none: the stand-in
// reports it authorised. Tests script every status and hold the answer to a
// request until they give it.
class CameraAuthorization {
public:
    using Answer = std::function<void(bool granted)>;

    static CameraAuthorization& shared();

    CaptureAuthorizationStatus status() const;
    // Asks the user; `answer` runs later on a thread that is not the asking
    // one. Only a status not yet determined can turn into a grant.
    void requestAccess(Answer answer);

    // --- scripting (tests) ---
    void setStatus(CaptureAuthorizationStatus status);
    // While held, requests wait for answerHeldRequests.
    void setHoldAnswers(bool hold);
    // Answers the held requests; a grant makes the status authorised, a
    // refusal denied.
    void answerHeldRequests(bool granted);
    int heldRequestCount() const;

private:
    mutable std::mutex mutex_;
    CaptureAuthorizationStatus status_ = CaptureAuthorizationStatus::Authorized;
    bool hold_ = false;
    std::vector<Answer> held_;
};

} // namespace zorv
