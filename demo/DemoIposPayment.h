#pragma once

#include "zorv/ZorvHandler.h"

#include <optional>

namespace zorv {
class Window;
}
namespace zorv::sim {
class FakeGateway;
}

namespace zorv::demo {

// Plugs the simulated iPos reader into the audio jack, a chip card on it
// for a trade of `amount` (ASCII digits) yen.
void plugInIposReader(const QString& amount);
void unplugIposReader();

// Pays 1,500 yen with a chip card on the iPos reader behind the audio jack:
// the simulated reader sits on the far end of the jack's sample pipe, as a
// plugged-in reader would, and the cardholder presses Start. Each screen
// goes to `grabFolder`/ipos-NN-<Screen>.png.
std::optional<ZorvResponseDictionary> runIposPayment(sim::FakeGateway& gateway, Window& window,
                                                     ZorvHandler& handler,
                                                     const QString& grabFolder);

} // namespace zorv::demo
