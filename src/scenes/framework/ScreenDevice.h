#pragma once

namespace zorv {

// Makes the model's isPad follow the UI toolkit's device idiom. Runs once;
// every later call does nothing.
void installDeviceIdiom();

} // namespace zorv
