#include "api/ZorvReport.h"

#include "api/ZorvGatewayAnswer.h"
#include "api/ZorvRequestValues.h"
#include "gateway/requests/PrReport.h"

namespace zorv {

void ZorvReport::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    using K = ZorvRequestParam;
    if (const ZorvRequestParam* missing = ZorvRequestValues::firstMissing(
            requestParams, {&K::reportTimeFrom(), &K::reportTimeTo()})) {
        ZorvHandlerResponses::completeWithParameterError(ParameterErrorType::Required, missing,
                                                         3300, complete);
        return;
    }
    PrReport().send(requestParams.value(K::reportTimeFrom()),
                    requestParams.value(K::reportTimeTo()),
                    ZorvRequestValues::commaList(requestParams, K::paymentMethodCode()),
                    ZorvRequestValues::commaList(requestParams, K::orderStatus()),
                    answerWithEntity<PmReportEntity>(complete),
                    answerWithEntityError<PmReportEntity>(complete));
}

} // namespace zorv
