#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace zorv {

// The platform's permission to record from the microphone. On Linux there is
// no such permission: the stand-in reports it authorised. Tests script the
// other states and hold the answer to a request back until they give it.
class MicrophonePermission {
public:
    enum class Status { NotDetermined, Restricted, Denied, Authorized };
    using Answer = std::function<void(bool granted)>;

    static MicrophonePermission& shared();

    Status authorizationStatus() const;
    // Asks the user; `answer` runs later, on a thread of the platform's
    // choosing. Only a not yet determined status can turn into a grant.
    void requestRecordPermission(Answer answer);

    // --- scripting (tests) ---
    void setStatus(Status status);
    // While held, requests wait for answerHeldRequests.
    void setHoldAnswers(bool hold);
    // Answers the held requests; a grant makes the status authorised.
    void answerHeldRequests(bool granted);
    int heldRequestCount() const;

private:
    mutable std::mutex mutex_;
    Status status_ = Status::Authorized;
    bool hold_ = false;
    std::vector<Answer> held_;
};

} // namespace zorv
