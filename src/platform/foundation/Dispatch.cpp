#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace zorv {

namespace {
// Tasks for the main thread travel through this queue, not inside a Qt
// functor event: the hand-over then goes through a mutex that a thread checker
// can see, and the posted call (by name, built inside Qt) carries no data.
class MainTaskRunner : public QObject {
    Q_OBJECT
public:
    explicit MainTaskRunner(QThread* mainThread) { moveToThread(mainThread); }

    void post(std::function<void()> fn) {
        // Posted under the lock, so the main thread cannot take the task
        // before the call announcing it exists.
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(fn));
        QMetaObject::invokeMethod(this, "runOne", Qt::QueuedConnection);
    }

    Q_INVOKABLE void runOne() {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }

    // Tasks still queued when the application goes would never run. They
    // are let go with it, while what they hold can still be torn down, not
    // at exit after the library's singletons they touch.
    void dropPending() {
        for (;;) {
            std::deque<std::function<void()>> dropped;
            {
                std::lock_guard lock(mutex_);
                dropped.swap(tasks_);
            }
            if (dropped.empty())
                return;
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

MainTaskRunner& mainTaskRunner() {
    static MainTaskRunner runner(QCoreApplication::instance()->thread());
    return runner;
}

// Made with the application, on its thread: were a worker's first task to
// make it, the main thread would first read it after a hand-over through Qt's
// own locks, which a thread checker cannot see.
void makeMainTaskRunner() {
    MainTaskRunner& runner = mainTaskRunner();
    QObject::connect(
        QCoreApplication::instance(), &QObject::destroyed, &runner,
        [&runner] { runner.dropPending(); }, Qt::DirectConnection);
}
Q_COREAPP_STARTUP_FUNCTION(makeMainTaskRunner)
} // namespace

void mainAsync(std::function<void()> fn) {
    if (!QCoreApplication::instance())
        return;
    mainTaskRunner().post(std::move(fn));
}

void mainAfter(int ms, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (isMainThread()) {
        QTimer::singleShot(ms, app, std::move(fn));
        return;
    }
    mainAsync([ms, fn = std::move(fn)]() mutable { QTimer::singleShot(ms, qApp, std::move(fn)); });
}

void mainAfter(Clock& clock, qint64 ms, std::function<void()> fn) {
    if (&clock == &Clock::system()) {
        mainAfter(int(ms), std::move(fn));
        return;
    }
    // Another clock moves on its own terms: a queue waits on it, then hands over.
    static SerialQueue timers("zorv.clock.timers");
    timers.asyncAfter(
        ms, [fn = std::move(fn)]() mutable { mainAsync(std::move(fn)); }, clock);
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void SerialQueue::asyncAfter(qint64 ms, std::function<void()> task, Clock& clock) {
    {
        std::lock_guard lock(mutex_);
        const qint64 due = clock.nowMs() + ms;
        auto at = std::find_if(delayed_.begin(), delayed_.end(),
                               [due](const Delayed& d) { return d.dueMs > due; });
        delayed_.insert(at, Delayed{due, &clock, std::move(task)});
        delayedChanged_ = true;
    }
    cv_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    async([&] {
        task();
        std::lock_guard lock(m);
        finished = true;
        done.notify_one();
    });
    std::unique_lock lock(m);
    done.wait(lock, [&] { return finished; });
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                // Due delayed tasks join the queue in due order.
                while (!delayed_.empty() &&
                       delayed_.front().clock->nowMs() >= delayed_.front().dueMs) {
                    tasks_.push_back(std::move(delayed_.front().task));
                    delayed_.erase(delayed_.begin());
                }
                const auto woken = [this] {
                    return stopping_ || !tasks_.empty() || delayedChanged_;
                };
                if (woken())
                    break;
                if (delayed_.empty()) {
                    cv_.wait(lock, woken);
                } else {
                    Delayed& next = delayed_.front();
                    next.clock->waitUntil(lock, cv_, next.dueMs, woken);
                }
                delayedChanged_ = false;
            }
            delayedChanged_ = false;
            if (tasks_.empty()) {
                if (stopping_)
                    return;
                continue;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace zorv

#include "Dispatch.moc"
