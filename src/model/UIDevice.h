#pragma once

#include <QString>

namespace zorv::UIDevice {

// The hardware model identifier as the system reports it (uname's machine
// field), read afresh on every call.
QString modelIdentifier();

// The identifier carried by a machine field of `size` bytes: every non-zero
// byte in order (a zero byte is skipped, not an end).
QString modelIdentifierFromMachineField(const char* field, int size);

} // namespace zorv::UIDevice
