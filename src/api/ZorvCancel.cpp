#include "api/ZorvCancel.h"

#include "api/ZorvOrderFailure.h"
#include "entities/PmTransactionOrderInfo.h"
#include "gateway/requests/PrCancel.h"

#include <QPointer>

namespace zorv {

void ZorvCancel::start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) {
    setCompletionBlock(std::move(complete));
    checkParams(requestParams);
}

void ZorvCancel::checkParams(const ZorvRequestDictionary& requestParams) {
    const QString orderID = requestParams.value(ZorvRequestParam::orderId());
    if (orderID.isEmpty()) {
        finishWithParameterError(ParameterErrorType::Required, &ZorvRequestParam::orderId(), 3300);
        return;
    }
    PmTransactionOrderInfo order;
    order.orderID = orderID;
    sendCancelRequest(order);
}

void ZorvCancel::sendCancelRequest(const PmTransactionOrderInfo& order) {
    QPointer<ZorvCancel> self(this);
    PrCancel().send(
        order.orderID, true,
        [self](std::shared_ptr<PmCancelEntity> entity) {
            if (self && entity)
                self->answerNow(entity->convertEntityToResponseDic());
            else if (self)
                self->finishWithErrorCode(QStringLiteral("1006"));
        },
        [self](std::shared_ptr<PmCancelEntity> entity) {
            if (!self)
                return;
            if (entity)
                self->finishWithFailure(entity->resultCode);
            else
                self->finishWithErrorCode(QStringLiteral("1006"));
        });
}

void ZorvCancel::finishWithFailure(const QString& resultCode) {
    finish(ZorvOrderFailure::withResultCode(resultCode));
}

void ZorvCancel::finishWithFailureMessage(const QString& errorCode,
                                          const std::optional<QString>& resultCode,
                                          const QString& message) {
    finish(ZorvOrderFailure::withMessage(errorCode, resultCode, message));
}

} // namespace zorv
