#include "api/ZorvRefund.h"

#include "api/ZorvOrderFailure.h"
#include "gateway/requests/PrRefund.h"

#include <QPointer>

namespace zorv {

void ZorvRefund::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    setCompletionBlock(std::move(complete));
    const auto found = requestParams.constFind(ZorvRequestParam::orderId());
    if (found == requestParams.constEnd()) {
        finishWithParameterError(ParameterErrorType::Required, &ZorvRequestParam::orderId(), 3300);
        return;
    }
    // An empty identifier goes out too: the gateway's answer decides.
    QPointer<ZorvRefund> self(this);
    PrRefund().send(
        *found,
        [self](std::shared_ptr<PmRefundEntity> entity) {
            if (self && entity)
                self->answerNow(entity->convertEntityToResponseDic());
            else if (self)
                self->finishWithErrorCode(QStringLiteral("1006"));
        },
        [self](std::shared_ptr<PmRefundEntity> entity) {
            if (!self)
                return;
            if (entity)
                self->finishWithFailure(entity->resultCode);
            else
                self->finishWithErrorCode(QStringLiteral("1006"));
        });
}

void ZorvRefund::finishWithFailure(const QString& resultCode) {
    finish(ZorvOrderFailure::withResultCode(resultCode));
}

void ZorvRefund::finishWithFailureMessage(const QString& errorCode,
                                          const std::optional<QString>& resultCode,
                                          const QString& message) {
    finish(ZorvOrderFailure::withMessage(errorCode, resultCode, message));
}

} // namespace zorv
