/*
 * Turns repeated holds and releases into one begin and one end call on the application, tracked by
 * held_.
 */
#include "transaction/InputSuspension.h"

#include "platform/ui/Application.h"

namespace zorv {

void InputSuspension::hold() {
    if (held_)
        return;
    held_ = true;
    Application::shared().beginIgnoringInteractionEvents();
}

void InputSuspension::release() {
    if (!held_)
        return;
    held_ = false;
    Application::shared().endIgnoringInteractionEvents();
}

} // namespace zorv
