#pragma once

#include "zorv/ZorvParams.h"

namespace zorv {

// One run of a public call. An operation does its work after start() and
// answers its completion exactly once; the facade keeps it alive until then.
class ZorvOperation {
public:
    virtual ~ZorvOperation() = default;
    // The facade lets the operation go once its completion has run. The
    // operation may still be on the stack then and is freed on a later turn,
    // but from here on it holds nothing that would turn the next call away.
    virtual void dropped() {}
};

// The operations that start from the request dictionary alone.
class ZorvRequestOperation : public ZorvOperation {
public:
    virtual void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) = 0;
};

} // namespace zorv
