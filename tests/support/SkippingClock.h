#pragma once

#include "platform/foundation/Clock.h"
#include "support/TestSupport.h"

#include <functional>

namespace zorv::test {

// The system's time, which a test can also move on at once. A wait for
// something that does come (a simulated reader's answer, on a thread of its
// own) gets the real time limit, so a reader that a loaded machine runs late
// is still in time; a test that wants a time-out skips past it once the wait
// it means has begun, instead of sitting it out.
class SkippingClock : public ManualClock {
public:
    qint64 nowMs() const override { return Clock::system().nowMs() + ManualClock::nowMs(); }

    // Moves the clock on by `ms` and wakes every waiter to look again.
    void skipMs(qint64 ms) { advanceMs(ms); }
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
