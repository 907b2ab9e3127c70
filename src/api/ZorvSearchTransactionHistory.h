#pragma once

#include "api/ZorvOperation.h"

namespace zorv {

// The transaction-history search: one gateway request, no screen.
class ZorvSearchTransactionHistory : public ZorvRequestOperation {
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
};

} // namespace zorv
