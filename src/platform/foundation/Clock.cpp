/*
 * Provides the steady system clock and the waiting logic for it and for a manually set clock. Both
 * waits loop over the condition, the time left and a timed wait, so a spurious wake-up only causes
 * another check. ManualClock also lists its waiters, so that changing the time can wake them to
 * compare their deadlines again.
 */
#include "platform/foundation/Clock.h"

#include <algorithm>
#include <chrono>

namespace zorv {

namespace {
class SystemClock : public Clock {
public:
    qint64 nowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

bool Clock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                      qint64 deadlineMs, const std::function<bool()>& ready) {
    for (;;) {
        // Tested before the deadline, so a condition that already holds returns true even when the
        // time is up.
        if (ready())
            return true;
        const qint64 left = deadlineMs - nowMs();
        if (left <= 0)
            return false;
        cv.wait_for(lock, std::chrono::milliseconds(left));
    }
}

void ManualClock::setMs(qint64 ms) {
    // The new time has to be stored before the wake-up, or a woken waiter could read the old one
    // and go back to waiting.
    now_.store(ms);
    wakeAll();
}

void ManualClock::advanceMs(qint64 ms) {
    now_.fetch_add(ms);
    wakeAll();
}

int ManualClock::waiterCount() const {
    std::lock_guard guard(waitersMutex_);
    return int(waiters_.size());
}

void ManualClock::wakeAll() {
    // Taking each waiter's own mutex before notifying closes the gap between
    // its deadline check and its wait, so no wake-up is lost.
    std::lock_guard guard(waitersMutex_);
    for (Waiter* w : waiters_) {
        std::lock_guard waiterGuard(*w->mutex);
        w->cv->notify_all();
    }
}

bool ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            qint64 deadlineMs, const std::function<bool()>& ready) {
    // Lives on this stack frame while the list holds its address, so it must be erased before
    // returning.
    Waiter self{lock.mutex(), &cv};
    // Never hold the waiter's mutex while taking the list's: wakeAll takes
    // them the other way round.
    lock.unlock();
    {
        std::lock_guard guard(waitersMutex_);
        waiters_.push_back(&self);
    }
    lock.lock();
    bool held = false;
    for (;;) {
        if (ready()) {
            // Remembers the answer found under the lock; the mutex is released below, so the state
            // may change before the caller sees the result.
            held = true;
            break;
        }
        const qint64 left = deadlineMs - nowMs();
        if (left <= 0)
            break;
        cv.wait_for(lock, std::chrono::milliseconds(left));
    }
    lock.unlock();
    {
        std::lock_guard guard(waitersMutex_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    }
    lock.lock();
    return held;
}

} // namespace zorv
