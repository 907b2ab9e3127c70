#pragma once

#include "reader/mp200/PcBlueToothData.h"

#include <QByteArray>

namespace zorv {

// Reads one frame payload: a JSON object becomes a PcBluetoothJSONMP200Data,
// anything else (also JSON that is not an object) a legacy PcBlueToothData.
PcBlueToothDataPtr readMessagePayload(const QByteArray& payload);

// The message kind for a log line: the kind's name, or a placeholder for a
// text that is no kind (it may be any received text, so it is never logged).
QString loggableKind(const PcBlueToothData& message);

} // namespace zorv
