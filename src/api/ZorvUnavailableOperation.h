#pragma once

#include "api/ZorvOperation.h"

namespace zorv {

// Stands for a call this build cannot run yet: answers failure 9999 on the
// next turn of the main loop, never hangs.
class ZorvUnavailableOperation : public ZorvRequestOperation {
public:
    static constexpr int errorCode = 9999;
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
};

} // namespace zorv
