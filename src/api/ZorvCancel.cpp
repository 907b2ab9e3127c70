/*
 * Turns a request dictionary into a cancel request to the gateway, or into a parameter error when
 * the order ID is absent or empty.
 */
#include "api/ZorvCancel.h"

#include "entities/PmTransactionOrderInfo.h"
#include "gateway/requests/PrCancel.h"

namespace zorv {

void ZorvCancel::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    // Stored first because the check below can already answer with an error, before this method
    // returns.
    setCompletionBlock(std::move(complete));
    checkParams(requestParams);
}

void ZorvCancel::checkParams(const ZorvRequestDictionary& requestParams) {
    const QString orderID = requestParams.value(ZorvRequestParam::orderId());
    // A missing key reads as an empty text, so both end with 3300 and nothing is sent.
    if (orderID.isEmpty()) {
        finishWithParameterError(ParameterErrorType::Required, &ZorvRequestParam::orderId(), 3300);
        return;
    }
    PmTransactionOrderInfo order;
    order.orderID = orderID;
    sendCancelRequest(order);
}

void ZorvCancel::sendCancelRequest(const PmTransactionOrderInfo& order) {
    PrCancel().send(order.orderID, true, onAccepted<PmCancelEntity>(), onRefused<PmCancelEntity>());
}

} // namespace zorv
