#include "platform/ui/EventClock.h"

#include <QElapsedTimer>
#include <QInputEvent>
#include <limits>

namespace zorv {

namespace {

// Event timestamps are milliseconds since some point of the window system's
// choosing. The smallest lag ever seen between the monotonic clock and an
// event's stamp is the offset between the two clocks (the freshest event is
// taken as having no age), so stamps of any origin map onto the monotonic clock.
class SystemEventClock : public EventClock {
public:
    double uptime() const override {
        static QElapsedTimer boot = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return double(boot.msecsSinceReference()) / 1000.0;
    }
    double eventTime(const QInputEvent& event) const override {
        const double stamp = double(event.timestamp()) / 1000.0;
        const double lag = uptime() - stamp;
        if (lag < offset_)
            offset_ = lag;
        return stamp + offset_;
    }

private:
    mutable double offset_ = std::numeric_limits<double>::max();
};

EventClock* g_clock = nullptr;

} // namespace

EventClock& EventClock::system() {
    static SystemEventClock clock;
    return clock;
}

EventClock& EventClock::current() {
    return g_clock ? *g_clock : system();
}

void EventClock::setCurrent(EventClock* clock) {
    g_clock = clock;
}

} // namespace zorv
