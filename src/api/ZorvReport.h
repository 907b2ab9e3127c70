#pragma once

#include "api/ZorvOperation.h"

namespace zorv {

// The sales report of a period: one gateway request, no screen.
class ZorvReport : public ZorvRequestOperation {
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
};

} // namespace zorv
