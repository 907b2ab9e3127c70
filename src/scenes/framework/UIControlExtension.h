#pragma once

class QInputEvent;
class QWidget;

namespace zorv::UIControlExtension {

// A control marked with exclusiveRollTouch drops an action whose triggering
// event has waited this long (seconds) or longer.
constexpr double staleEventAge = 0.0625;

bool exclusiveRollTouch(const QWidget* control);
void setExclusiveRollTouch(QWidget* control, bool on);

// True for the widgets that act as controls (buttons, fields, sliders ...).
bool isControl(const QWidget* w);

// The stale-action filter: false drops the action. Only marked controls, only
// actions triggered by an event and only while the library's own screen is the
// window's root are filtered; the event's age comes from EventClock::current().
bool shouldSendAction(QWidget* control, const QInputEvent* event);

} // namespace zorv::UIControlExtension
