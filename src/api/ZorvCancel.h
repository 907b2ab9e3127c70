/*
 * Declares the cancel operation, which runs as a chain: keep the completion, check the order ID,
 * send the request.
 */
#pragma once

#include "api/ZorvOrderOperation.h"

namespace zorv {

class PmTransactionOrderInfo;

// Cancels one order.
class ZorvCancel : public ZorvOrderOperation {
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
    void checkParams(const ZorvRequestDictionary& requestParams);
    void sendCancelRequest(const PmTransactionOrderInfo& order);
};

} // namespace zorv
