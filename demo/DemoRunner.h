#pragma once

#include "DemoOperations.h"

#include <optional>

namespace zorv::demo {

// Runs one operation and waits, with the event loop running, for its answer;
// none when `timeoutMs` (0: no limit) passes first.
std::optional<ZorvResponseDictionary> runAndWait(ZorvHandler& handler,
                                                 const DemoOperation& operation,
                                                 const ZorvRequestDictionary& headerParams,
                                                 const ZorvRequestDictionary& requestParams,
                                                 int timeoutMs = 0);

ZorvRequestDictionary sampleRequestOf(const DemoOperation& operation);

} // namespace zorv::demo
