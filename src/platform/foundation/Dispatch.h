#pragma once

#include "platform/foundation/Clock.h"

#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorv {

// Runs `fn` on the main thread on a later turn of its event loop.
void mainAsync(std::function<void()> fn);
// Runs `fn` on the main thread after `ms` milliseconds.
void mainAfter(int ms, std::function<void()> fn);
// The same, with the delay measured on `clock` (a test's scaled or manual clock).
void mainAfter(Clock& clock, qint64 ms, std::function<void()> fn);
bool isMainThread();

// A queue with a thread of its own that runs its tasks one at a time, in order.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue(); // runs the tasks already queued, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Queues `task` once `ms` have passed on `clock`. Delayed tasks not yet
    // due when the queue is destroyed are dropped.
    void asyncAfter(qint64 ms, std::function<void()> task, Clock& clock = Clock::system());
    // Runs `task` on the queue and waits for it; runs it at once when called
    // from the queue's own thread.
    void sync(const std::function<void()>& task);
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    const std::string& label() const { return label_; }

private:
    void run();
    std::string label_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    struct Delayed {
        qint64 dueMs;
        Clock* clock;
        std::function<void()> task;
    };
    std::vector<Delayed> delayed_; // by due time
    bool delayedChanged_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace zorv
