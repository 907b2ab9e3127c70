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

// Plugs the simulated iPos reader into the audio jack, the card of the
// reader's `profile` on it for a trade of `amount` (ASCII digits) yen.
void plugInIposReader(const QString& amount,
                      const QString& profile = QStringLiteral("chip-online"));
void unplugIposReader();

// Pays 1,500 yen with the card of `profile` on the iPos reader behind the
// audio jack: the simulated reader sits on the far end of the jack's sample
// pipe, as a plugged-in reader would, and the cardholder presses Start. Each
// settled screen goes to `grabFolder`/ipos-<profile>-NN-<what it shows>.png.
std::optional<ZorvResponseDictionary> runIposPayment(sim::FakeGateway& gateway, Window& window,
                                                     ZorvHandler& handler,
                                                     const QString& grabFolder,
                                                     const QString& profile);

} // namespace zorv::demo
