#include "api/ZorvRefund.h"

#include "gateway/requests/PrRefund.h"

namespace zorv {

void ZorvRefund::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    setCompletionBlock(std::move(complete));
    const auto found = requestParams.constFind(ZorvRequestParam::orderId());
    if (found == requestParams.constEnd()) {
        finishWithParameterError(ParameterErrorType::Required, &ZorvRequestParam::orderId(), 3300);
        return;
    }
    // An empty identifier goes out too: the gateway's answer decides.
    PrRefund().send(*found, onAccepted<PmRefundEntity>(), onRefused<PmRefundEntity>());
}

} // namespace zorv
