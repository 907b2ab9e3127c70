#pragma once

#include "api/ZorvOperation.h"

namespace zorv {

// Changes the account's password: one gateway request, no screen.
class ZorvRequestChangePassword : public ZorvRequestOperation {
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
};

} // namespace zorv
