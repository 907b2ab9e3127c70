/*
 * Checks that the old and the new password are both supplied, then sends them to the gateway in
 * one request.
 */
#include "api/ZorvRequestChangePassword.h"

#include "api/ZorvGatewayAnswer.h"
#include "api/ZorvRequestValues.h"
#include "gateway/requests/PrChangePassword.h"

namespace zorv {

void ZorvRequestChangePassword::start(const ZorvRequestDictionary& requestParams,
                                      ZorvCompletion complete) {
    using K = ZorvRequestParam;
    // With both missing, the answer names the old password, because the check stops at the first
    // gap in list order.
    if (ZorvRequestValues::completeIfMissing(requestParams, {&K::oldPasswd(), &K::newPasswd()},
                                             complete))
        return;
    PrChangePassword().send(requestParams.value(K::oldPasswd()),
                            requestParams.value(K::newPasswd()),
                            answerWithEntity<PmCommonEntity>(complete),
                            answerWithEntityError<PmCommonEntity>(complete));
}

} // namespace zorv
