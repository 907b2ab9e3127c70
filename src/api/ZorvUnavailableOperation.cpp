/*
 * Ignores the request values and answers with one fixed failure after start has returned.
 */
#include "api/ZorvUnavailableOperation.h"

#include "api/responses/ZorvHandlerResponses.h"
#include "platform/foundation/Dispatch.h"

namespace zorv {

void ZorvUnavailableOperation::start(const ZorvRequestDictionary&, ZorvCompletion complete) {
    // The closure owns the completion and captures nothing of the operation.
    mainAsync([complete = std::move(complete)] {
        ZorvHandlerResponses::completeWithParameterError(ParameterErrorType::NoError, nullptr,
                                                         errorCode, complete);
    });
}

} // namespace zorv
