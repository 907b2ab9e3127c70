#pragma once

class QInputEvent;

namespace zorv {

// Tells how old an input event is: the time now and the time of an event, in
// seconds on one time base. Window systems stamp events on clocks of their
// own; the system clock lines them up with the monotonic clock. Tests install
// a clock of their own so events get exact ages.
class EventClock {
public:
    virtual ~EventClock() = default;
    virtual double uptime() const = 0;
    virtual double eventTime(const QInputEvent& event) const = 0;
    double age(const QInputEvent& event) const { return uptime() - eventTime(event); }

    // The clock in use; the system clock unless a test installed one.
    static EventClock& current();
    // Installs `clock` (not owned); nullptr returns to the system clock.
    static void setCurrent(EventClock* clock);
    static EventClock& system();
};

} // namespace zorv
