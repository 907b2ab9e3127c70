#pragma once

#include "api/ZorvOperation.h"

namespace zorv {

// Sends a receipt mail again: one gateway request, no screen.
class ZorvSendReciept : public ZorvRequestOperation {
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
};

} // namespace zorv
