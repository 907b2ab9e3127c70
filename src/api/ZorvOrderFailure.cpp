/*
 * Builds failure dictionaries from the arguments alone, reading no session state. One function
 * derives the message from the result code and reports that code under both keys; the other takes
 * its message ready-made.
 */
#include "api/ZorvOrderFailure.h"

#include "api/responses/ZorvHandlerResponses.h"

namespace zorv::ZorvOrderFailure {

using R = ZorvResponseParam;

ZorvResponseDictionary withResultCode(const QString& resultCode) {
    ZorvResponseDictionary response;
    response.insert(R::status(), "failure");
    response.insert(R::resultCode(), resultCode);
    response.insert(R::errorCode(), resultCode);
    response.insert(R::errorMessage(), ZorvHandlerResponses::resultCodeMessage(resultCode, false));
    return response;
}

ZorvResponseDictionary withMessage(const QString& errorCode,
                                   const std::optional<QString>& resultCode,
                                   const QString& message) {
    ZorvResponseDictionary response;
    response.insert(R::status(), "failure");
    response.insert(R::errorCode(), errorCode);
    response.insert(R::errorMessage(), message);
    // An absent and an empty result code are treated alike: the key stays out, so the dictionary
    // holds no blank code.
    if (resultCode && !resultCode->isEmpty())
        response.insert(R::resultCode(), *resultCode);
    return response;
}

} // namespace zorv::ZorvOrderFailure
