#include "api/ZorvOrderOperation.h"

#include "api/responses/ZorvHandlerResponses.h"

namespace zorv {

using R = ZorvResponseParam;

void ZorvOrderOperation::finishWithFailure(const QString& resultCode) {
    ZorvResponseDictionary response;
    response.insert(R::status(), "failure");
    response.insert(R::resultCode(), resultCode);
    response.insert(R::errorCode(), resultCode);
    response.insert(R::errorMessage(), ZorvHandlerResponses::resultCodeMessage(resultCode, false));
    finish(response);
}

void ZorvOrderOperation::finishWithFailureMessage(const QString& errorCode,
                                                  const std::optional<QString>& resultCode,
                                                  const QString& message) {
    ZorvResponseDictionary response;
    response.insert(R::status(), "failure");
    response.insert(R::errorCode(), errorCode);
    response.insert(R::errorMessage(), message);
    if (resultCode && !resultCode->isEmpty())
        response.insert(R::resultCode(), *resultCode);
    finish(response);
}

void ZorvOrderOperation::answerAccepted(const std::optional<ZorvResponseDictionary>& response) {
    if (response)
        answerNow(*response);
    else
        finishWithErrorCode(QStringLiteral("1006"));
}

void ZorvOrderOperation::answerRefused(const std::optional<QString>& resultCode) {
    if (resultCode)
        finishWithFailure(*resultCode);
    else
        finishWithErrorCode(QStringLiteral("1006"));
}

} // namespace zorv
