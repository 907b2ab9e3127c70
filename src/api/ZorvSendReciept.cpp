#include "api/ZorvSendReciept.h"

#include "api/ZorvGatewayAnswer.h"
#include "api/ZorvRequestValues.h"
#include "gateway/requests/PrResend.h"

namespace zorv {

void ZorvSendReciept::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    using K = ZorvRequestParam;
    if (ZorvRequestValues::completeIfMissing(requestParams, {&K::orderId(), &K::email()}, complete))
        return;
    // An empty mail type goes out as given; only a missing one means "1".
    const QString mailType = requestParams.value(K::mailType(), QStringLiteral("1"));
    PrResend().send(requestParams.value(K::email()), requestParams.value(K::orderId()), mailType,
                    answerWithEntity<PmCommonEntity>(complete),
                    answerWithEntityError<PmCommonEntity>(complete));
}

} // namespace zorv
