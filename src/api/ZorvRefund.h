#pragma once

#include "api/ZorvOrderOperation.h"

namespace zorv {

// Gives the money of one order back.
class ZorvRefund : public ZorvOrderOperation {
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
};

} // namespace zorv
