/*
 * Gives the model a lambda that asks the current device for its idiom when called, not at
 * installation.
 */
#include "scenes/framework/ScreenDevice.h"

#include "model/DeviceIdiom.h"
#include "platform/ui/Device.h"

#include <mutex>

namespace zorv {

void installDeviceIdiom() {
    static std::once_flag once;
    std::call_once(once, [] {
        setPadIdiomSource(
            [] { return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad; });
    });
}

} // namespace zorv
