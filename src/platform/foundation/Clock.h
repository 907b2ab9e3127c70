#pragma once

#include <QtGlobal>
#include <atomic>

namespace zorv {

// Milliseconds on a monotonic clock. Time-dependent code takes a Clock so a
// test can set the time instead of waiting for it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    static Clock& system();
};

class ManualClock : public Clock {
public:
    qint64 nowMs() const override { return now_.load(); }
    void setMs(qint64 ms) { now_.store(ms); }
    void advanceMs(qint64 ms) { now_.fetch_add(ms); }

private:
    std::atomic<qint64> now_{0};
};

} // namespace zorv
