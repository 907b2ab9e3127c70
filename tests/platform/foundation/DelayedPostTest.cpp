/*
 * Drives delayed tasks with a clock moved by hand, so due times are reached without waiting for
 * real time. One test follows a serial queue, the other the main thread.
 */
#include "platform/foundation/Dispatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zorv;

TEST(DelayedPostTest, QueueRunsDelayedTasksWhenTheirClockReachesThemInDueOrder) {
    ManualClock clock;
    SerialQueue queue("test.delayed");
    std::mutex m;
    QStringList ran;
    const auto note = [&](const char* what) {
        return [&, what] {
            std::lock_guard g(m);
            ran << what;
        };
    };
    queue.asyncAfter(500, note("late"), clock);
    queue.asyncAfter(100, note("early"), clock);
    queue.async(note("now"));
    // Returns once the tasks queued before it have run, so "now" is noted before the clock moves.
    queue.sync([] {});
    clock.advanceMs(99);
    queue.sync([] {});
    {
        std::lock_guard g(m);
        EXPECT_EQ(ran, QStringList{"now"});
    }
    // Takes the clock to 1099, past both due times at once: the order must come from 100 < 500, as
    // "late" was posted first.
    clock.advanceMs(1000);
    ASSERT_TRUE(test::runUntil([&] {
        std::lock_guard g(m);
        return ran.size() == 3;
    }));
    EXPECT_EQ(ran, (QStringList{"now", "early", "late"}));
}

TEST(DelayedPostTest, MainThreadGetsATaskDelayedOnAnotherClock) {
    ManualClock clock;
    bool ran = false;
    mainAfter(clock, 1000, [&] { ran = isMainThread(); });
    test::drainEvents();
    EXPECT_FALSE(ran);
    clock.advanceMs(1000);
    EXPECT_TRUE(test::runUntil([&] { return ran; }));
}
