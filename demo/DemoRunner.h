#pragma once

#include "DemoOperations.h"

#include <optional>

namespace zorv::demo {

// Runs one operation and waits, with the event loop running, for its answer.
ZorvResponseDictionary runAndWait(ZorvHandler& handler, const DemoOperation& operation,
                                  const ZorvRequestDictionary& headerParams,
                                  const ZorvRequestDictionary& requestParams);

ZorvRequestDictionary sampleRequestOf(const DemoOperation& operation);

} // namespace zorv::demo
