#pragma once

#include "zorv/ZorvHandler.h"

#include <QString>
#include <vector>

namespace zorv::demo {

using DemoCall = void (ZorvHandler::*)(const ZorvRequestDictionary&, const ZorvRequestDictionary&,
                                       ZorvCompletion);

// One public operation the demo can run, by the name of its ZorvHandler call.
struct DemoOperation {
    const char* name;
    DemoCall call;
    // Request values the window calls it with.
    std::vector<std::pair<const ZorvRequestParam*, const char*>> sampleRequest;
};

const std::vector<DemoOperation>& demoOperations();
// The header the window calls with: the demo account, English, the MP200.
ZorvRequestDictionary demoHeader();
const DemoOperation* findDemoOperation(const QString& name);

} // namespace zorv::demo
