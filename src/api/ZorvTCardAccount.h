#pragma once

#include "api/ZorvOperation.h"

namespace zorv {

// The point-card account of a card: one gateway request, no screen.
class ZorvTCardAccount : public ZorvRequestOperation {
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
};

} // namespace zorv
