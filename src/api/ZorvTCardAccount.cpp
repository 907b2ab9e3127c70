/*
 * Sends four values the host must supply in one account request and answers with the gateway's
 * reply.
 */
#include "api/ZorvTCardAccount.h"

#include "api/ZorvGatewayAnswer.h"
#include "api/ZorvRequestValues.h"
#include "gateway/requests/PrTCardAccount.h"

namespace zorv {

void ZorvTCardAccount::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    using K = ZorvRequestParam;
    // The list order decides which gap is reported: with the data type and the ksn both missing,
    // the answer names the data type, and nothing is sent.
    if (ZorvRequestValues::completeIfMissing(
            requestParams, {&K::cardReaderId(), &K::dataType(), &K::stripeData(), &K::ksn()},
            complete))
        return;
    PrTCardAccount().send(requestParams.value(K::cardReaderId()),
                          requestParams.value(K::dataType()), requestParams.value(K::stripeData()),
                          requestParams.value(K::ksn()),
                          answerWithEntity<PmTCardAccountEntity>(complete),
                          answerWithEntityError<PmTCardAccountEntity>(complete));
}

} // namespace zorv
