/*
 * Sends a Terminate request for the order reference the caller supplies; unlike the payment
 * requests, it creates none itself.
 */
#include "gateway/requests/PrOrderIssueCancel.h"

namespace zorv {

void PrOrderIssueCancel::send(const QString& orderReferenceID, bool showIndicator,
                              ReplyAction<PmOrderIssueCancelEntity> success,
                              ReplyAction<PmOrderIssueCancelEntity> failure) {
    // Replaces the reference of an earlier send, so the object can be used again.
    params_.setText(QStringLiteral("orderReferenceID"), orderReferenceID);
    sendRequest<PmOrderIssueCancelEntity>(*this, TransactionCommandType::Terminate, params_.json(),
                                          showIndicator, std::move(success), std::move(failure));
}

} // namespace zorv
