/*
 * Exercises the foundation layer: text tables and bundle overlays, observers and notifications,
 * stored settings, task queues and the manual clock. The bundle, the text tables and the standard
 * defaults are shared between tests, so a test that swaps the overlay folder puts the old one
 * back. Tests that cross threads pump the main thread with runUntil until a condition holds.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Observable.h"
#include "platform/foundation/StringTable.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <numeric>

using namespace zorv;

TEST(StringTable, FormatReplacesPlaceholdersLiterally) {
    // Text put in for a placeholder is not scanned again, so the "%@" inside the second argument
    // survives.
    EXPECT_EQ(StringTable::format("a %@ b %@", {"1", "%d%@"}), "a 1 b %d%@");
    // A placeholder without an argument stays as written, and an argument without a placeholder is
    // dropped.
    EXPECT_EQ(StringTable::format("%@%@", {"x"}), "x%@");
    EXPECT_EQ(StringTable::format("none", {"x"}), "none");
}

TEST(StringTable, ParseRejectsTablesThatAreNotObjectsOfTexts) {
    QHash<QString, QString> into;
    QString error;
    EXPECT_TRUE(StringTable::parseTable(R"({"k":"v"})", into, &error));
    EXPECT_EQ(into.value("k"), "v");
    for (const char* bad : {"[]", "{", R"({"k":1})", "nonsense"}) {
        // A new table for each input, so that an empty one shows a failed parse left nothing
        // behind.
        QHash<QString, QString> t;
        EXPECT_FALSE(StringTable::parseTable(bad, t, &error)) << bad;
        EXPECT_TRUE(t.isEmpty());
    }
}

TEST(StringTable, OverlayFilesMergeAndBrokenFilesAreSkipped) {
    const QString overlay = test::makeTempFolder("overlay");
    test::writeFile(overlay, "strings/tableX/a.json", R"({"one":"One","%@":"p"})");
    test::writeFile(overlay, "strings/tableX/b.json", R"({"two":2})");
    const QString before = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(overlay);
    // Reloading after the folder changes makes the lookups below read the new overlay; the same
    // pair of steps at the end brings the former tables back.
    StringTable::reload();
    EXPECT_EQ(StringTable::lookup("tableX", "one"), "One");
    // b.json holds a number instead of a text, so the file is skipped and the lookup falls back to
    // the key itself, while a.json still counts.
    EXPECT_EQ(StringTable::lookup("tableX", "two"), "two");
    EXPECT_EQ(StringTable::lookup("noSuchTable", "k"), "k");
    Bundle::current().setOverlayFolder(before);
    StringTable::reload();
}

TEST(Bundle, OverlayWinsAndPathsCannotLeaveTheBundle) {
    const QString overlay = test::makeTempFolder("overlay");
    test::writeFile(overlay, "Thing.txt", "over");
    const QString before = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(overlay);
    EXPECT_EQ(Bundle::current().dataForResource("Thing", "txt").value_or(""), "over");
    EXPECT_FALSE(Bundle::current().pathForResource("../Thing", "txt"));
    EXPECT_FALSE(Bundle::current().pathForResource("Missing", "txt"));
    Bundle::current().setOverlayFolder(before);
}

TEST(Observable, NotifiesEveryWriteIncludingTheSameValue) {
    Observable<QString> status(QStringLiteral("idle"));
    QStringList seen;
    auto sub =
        status.subscribe([&](const QString& now, const QString& old) { seen << old + "->" + now; });
    status = QStringLiteral("doing");
    status = QStringLiteral("doing");
    EXPECT_EQ(seen, QStringList({"idle->doing", "doing->doing"}));
    // Ends the subscription, so the write below adds no third entry.
    sub.reset();
    status = QStringLiteral("idle");
    EXPECT_EQ(seen.size(), 2);
}

TEST(Observable, SubscriptionMayEndDuringNotification) {
    Observable<int> value;
    Subscription second;
    int firstCalls = 0, secondCalls = 0;
    auto first = value.subscribe([&](int, int) {
        ++firstCalls;
        // Runs inside the notification for value = 1, before the second subscriber's turn. That
        // subscriber must be skipped at once, not just from the next write on, which is why its
        // count stays 0.
        second.reset();
    });
    second = value.subscribe([&](int, int) { ++secondCalls; });
    value = 1;
    value = 2;
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(secondCalls, 0);
    Subscription outlives;
    {
        Observable<int> gone;
        outlives = gone.subscribe([](int, int) {});
    }
    outlives.reset(); // the observable is gone; nothing to do and no crash
}

TEST(NotificationCenter, RemovalDuringDeliveryStopsLaterCalls) {
    NotificationCenter center;
    int a = 0, b = 0;
    // Declared ahead of both observers because the first captures it by reference. It gets its
    // real value before post() runs, so the first callback removes the second observer.
    NotificationCenter::Token tb = 0;
    center.addObserver("n", [&](const QString&, const QVariantMap&) {
        ++a;
        center.removeObserver(tb);
    });
    tb = center.addObserver("n", [&](const QString&, const QVariantMap&) { ++b; });
    // Shares the counter b, so b == 0 also shows that a post reaches no observer of another name.
    center.addObserver("other", [&](const QString&, const QVariantMap&) { ++b; });
    center.post("n");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}

TEST(UserDefaults, StoresAndReadsBack) {
    auto& d = UserDefaults::standard();
    d.setObject("k", QStringLiteral("v"));
    EXPECT_EQ(d.string("k"), "v");
    d.setObject("n", 5);
    // A stored number is not turned into text: string() gives an empty string, not "5".
    EXPECT_EQ(d.string("n"), "");
    d.removeObject("k");
    EXPECT_FALSE(d.object("k").isValid());
}

TEST(Dispatch, SerialQueueRunsInOrderAndPostsBackToMain) {
    SerialQueue queue("test");
    // Needs no lock: only the queue's tasks write it, one after another, and the test reads it
    // after a task queued behind them has reported back.
    std::vector<int> order;
    std::atomic<bool> offMain{false};
    for (int i = 0; i < 5; ++i)
        queue.async([&, i] {
            order.push_back(i);
            offMain = offMain || !isMainThread();
        });
    bool back = false;
    // Queued last, so once `back` is set the five numbered tasks have finished.
    queue.async([&] { mainAsync([&] { back = isMainThread(); }); });
    ASSERT_TRUE(test::runUntil([&] { return back; }));
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_TRUE(offMain);
    int v = 0;
    queue.sync([&] { v = 7; });
    EXPECT_EQ(v, 7);
}

TEST(Dispatch, MainTasksFromManyThreadsRunOnMainInPostingOrder) {
    SerialQueue a("test.a");
    SerialQueue b("test.b");
    std::vector<int> fromA;
    std::vector<int> fromB;
    bool allOnMain = true;
    for (int i = 0; i < 50; ++i) {
        a.async([&, i] {
            mainAsync([&, i] {
                fromA.push_back(i);
                allOnMain &= isMainThread();
            });
        });
        b.async([&, i] {
            mainAsync([&, i] {
                fromB.push_back(i);
                allOnMain &= isMainThread();
            });
        });
    }
    // Both lists are filled by tasks on the main thread, which runUntil lets run. Order is checked
    // within each queue only; how the two interleave is left open.
    ASSERT_TRUE(test::runUntil([&] { return fromA.size() == 50 && fromB.size() == 50; }));
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(fromA, expected);
    EXPECT_EQ(fromB, expected);
    EXPECT_TRUE(allOnMain);
}

TEST(Clock, ManualClockWaitEndsAtItsDeadlineOrWhenReady) {
    ManualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;

    auto timedOut = std::async(std::launch::async, [&] {
        std::unique_lock lock(m);
        return clock.waitFor(lock, cv, 1000, [&] { return ready; });
    });
    // The clock may move only once the other thread is waiting, so that its 1000 ms are counted
    // from before the advance.
    ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() == 1; }));
    clock.advanceMs(999);
    // A zero timeout only polls: at 999 ms the wait must still be going on.
    EXPECT_EQ(timedOut.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advanceMs(1);
    EXPECT_FALSE(timedOut.get());

    auto signalled = std::async(std::launch::async, [&] {
        std::unique_lock lock(m);
        return clock.waitFor(lock, cv, 1000, [&] { return ready; });
    });
    ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() == 1; }));
    {
        // Setting the flag under the waiter's mutex keeps the change from falling between its
        // check of `ready` and its going to sleep, where the notification would be lost.
        std::lock_guard lock(m);
        ready = true;
    }
    cv.notify_all();
    // The clock has not moved during this wait, so true can only come from `ready`.
    EXPECT_TRUE(signalled.get());
    EXPECT_EQ(clock.waiterCount(), 0);
}
