#pragma once

#include <QStringList>

namespace zorv::sim {

// `zorv-sim modem decode FILE.wav [-v]` and `zorv-sim modem encode HEX FILE.wav`.
// Returns the exit code.
int runModemTool(const QStringList& arguments);

} // namespace zorv::sim
