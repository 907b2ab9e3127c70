/*
 * Keeps an opt-in mark on a widget as a dynamic Qt property and, for marked widgets, weighs the
 * age of the triggering event against staleEventAge to pass or drop the action.
 * installToolkitExtensions hands shouldSendAction to Button as its action filter.
 */
#include "scenes/framework/UIControlExtension.h"

#include "platform/ui/EventClock.h"
#include "scenes/framework/UIKitExtension.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QInputEvent>
#include <QLineEdit>
#include <cmath>

namespace zorv::UIControlExtension {

namespace {
constexpr const char* kExclusiveRollTouch = "exclusiveRollTouch";
}

// A widget that was never marked has no such property, and the invalid QVariant reads as false.
bool exclusiveRollTouch(const QWidget* control) {
    return control && control->property(kExclusiveRollTouch).toBool();
}

void setExclusiveRollTouch(QWidget* control, bool on) {
    control->setProperty(kExclusiveRollTouch, on);
}

bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w);
}

bool shouldSendAction(QWidget* control, const QInputEvent* event) {
    if (!exclusiveRollTouch(control) || !event || !isApplicationSceneRoot())
        return true;
    const EventClock& clock = EventClock::current();
    const double uptime = clock.uptime();
    const double eventTime = clock.eventTime(*event);
    // An event at 9.95 with uptime 10.0 has age 0.05 and passes; one at 9.9 has age 0.1 and is
    // dropped, as is an age of exactly 0.0625.
    const double age = uptime - eventTime;
    debugLog(uptime);
    debugLog(eventTime);
    debugLog(age);
    // An age that cannot be compared (not a number) counts as stale.
    if (!std::isnan(age) && age < staleEventAge)
        return true;
    debugLog("ignore event");
    return false;
}

} // namespace zorv::UIControlExtension
