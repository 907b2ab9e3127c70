/*
 * Turns the two gateway reply outcomes into the operation's answer; an empty optional means no
 * entity arrived and gives 1006 either way.
 */
#include "api/ZorvOrderOperation.h"

namespace zorv {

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
