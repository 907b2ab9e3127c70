/*
 * Turns the host's call into one report request once both ends of the period are supplied, and
 * gives the same completion to the success and the error handler.
 */
#include "api/ZorvReport.h"

#include "api/ZorvGatewayAnswer.h"
#include "api/ZorvRequestValues.h"
#include "gateway/requests/PrReport.h"

namespace zorv {

void ZorvReport::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    using K = ZorvRequestParam;
    if (ZorvRequestValues::completeIfMissing(requestParams,
                                             {&K::reportTimeFrom(), &K::reportTimeTo()}, complete))
        return;
    // The two filters are optional: an absent one goes out as an empty list, while "1,2" goes out
    // as two entries.
    PrReport().send(requestParams.value(K::reportTimeFrom()),
                    requestParams.value(K::reportTimeTo()),
                    ZorvRequestValues::commaList(requestParams, K::paymentMethodCode()),
                    ZorvRequestValues::commaList(requestParams, K::orderStatus()),
                    answerWithEntity<PmReportEntity>(complete),
                    answerWithEntityError<PmReportEntity>(complete));
}

} // namespace zorv
