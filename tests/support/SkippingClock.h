#pragma once

#include "platform/foundation/Clock.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <chrono>

namespace zorv::test {

// The system's time, which a test can also move on at once. A wait for
// something that does come (a simulated reader's answer, on a thread of its
// own) gets the real time limit, so a reader that a loaded machine runs late
// is still in time; a test that wants a time-out skips past it once the wait
// it means has begun, instead of sitting it out.
class SkippingClock : public Clock {
public:
    qint64 nowMs() const override { return Clock::system().nowMs() + skipped_.load(); }

    // Moves the clock on by `ms` and wakes every waiter to look again.
    void skipMs(qint64 ms) {
        skipped_.fetch_add(ms);
        std::lock_guard guard(waitersMutex_);
        for (Waiter* w : waiters_) {
            std::lock_guard waiterGuard(*w->mutex);
            w->cv->notify_all();
        }
    }

    int waiterCount() const {
        std::lock_guard guard(waitersMutex_);
        return int(waiters_.size());
    }

    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   qint64 deadlineMs, const std::function<bool()>& ready) override {
        Waiter self{lock.mutex(), &cv};
        // The list's mutex is never taken while the waiter's is held: skipMs
        // takes them the other way round.
        lock.unlock();
        {
            std::lock_guard guard(waitersMutex_);
            waiters_.push_back(&self);
        }
        lock.lock();
        bool held = false;
        for (;;) {
            if (ready()) {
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

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
    };
    std::atomic<qint64> skipped_{0};
    mutable std::mutex waitersMutex_;
    std::vector<Waiter*> waiters_;
};

// Runs the event loop until `due` holds and a wait has begun on `clock`, then
// skips the clock on by `skipMs` (by default past any time limit at all). `due`
// says that the wait now running is the one meant to run out (say, the reader
// has taken the command it will not answer, and sent all it will). False if
// that never came about; the clock is skipped all the same so that nothing is
// left hanging.
inline bool runOut(
    SkippingClock& clock, const std::function<bool()>& due = [] { return true; },
    qint64 skipMs = 24 * 3600 * 1000) {
    const bool waiting = runUntil([&] { return due() && clock.waiterCount() > 0; });
    clock.skipMs(skipMs);
    return waiting;
}

} // namespace zorv::test
