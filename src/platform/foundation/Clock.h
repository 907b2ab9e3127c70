#pragma once

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace zorv {

// Milliseconds on a monotonic clock. Time-dependent code takes a Clock so a
// test can set the time instead of waiting for it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;

    // Waits on `cv` (the caller holds `lock`, the mutex that guards what
    // `ready` reads) until `ready` holds or the clock reaches `deadlineMs`.
    // Returns whether `ready` held. The producer of the state notifies `cv`.
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           qint64 deadlineMs, const std::function<bool()>& ready);
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, qint64 ms,
                 const std::function<bool()>& ready) {
        return waitUntil(lock, cv, nowMs() + ms, ready);
    }

    static Clock& system();
};

// A clock that moves only when told to. Advancing it wakes every waiter so a
// deadline that has passed is noticed at once. A clock made from it may also
// let its time run on its own (`nowMs` plus what was set): a waiter looks
// again when its deadline would have come.
class ManualClock : public Clock {
public:
    qint64 nowMs() const override { return now_.load(); }
    void setMs(qint64 ms);
    void advanceMs(qint64 ms);
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   qint64 deadlineMs, const std::function<bool()>& ready) override;
    // How many threads are waiting on this clock right now.
    int waiterCount() const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
    };
    void wakeAll();

    std::atomic<qint64> now_{0};
    mutable std::mutex waitersMutex_;
    std::vector<Waiter*> waiters_;
};

} // namespace zorv
