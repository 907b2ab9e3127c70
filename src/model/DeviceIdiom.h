#pragma once

#include <functional>

namespace zorv {

// True when the device shows the tablet (pad) user interface. Until the UI
// layer supplies the idiom, it is the user-defaults setting "ZorvDeviceIdiom"
// ("pad" or "phone", phone when absent or anything else).
bool isPad();

// Lets the UI layer (or a test) answer isPad(); an empty function returns
// to the setting.
void setPadIdiomSource(std::function<bool()> source);

} // namespace zorv
