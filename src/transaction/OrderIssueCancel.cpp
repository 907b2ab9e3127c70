/*
 * Holds the steps around closing an order at the gateway: sending the cancel for the session's
 * current order reference, issuing a new reference for a UnionPay swipe, and recording that an
 * approved order may still stand. They share the transaction session, so the reference must be in
 * place before the cancel is sent.
 */
#include "transaction/OrderIssueCancel.h"

#include "gateway/requests/PrOrderIssueCancel.h"
#include "model/PmTransactionEntity.h"

namespace zorv {

void sendOrderIssueCancel(OrderIssueCancelCompletion completion) {
    // Both outcomes pass through here, so an empty completion is tolerated in one place.
    auto report = [completion](bool terminated,
                               const std::shared_ptr<PmOrderIssueCancelEntity>& reply) {
        if (completion)
            completion(terminated, reply);
    };
    PrOrderIssueCancel request;
    request.send(
        PmTransactionEntity::instance().orderReferenceId, true,
        [report](std::shared_ptr<PmOrderIssueCancelEntity> reply) { report(true, reply); },
        [report](std::shared_ptr<PmOrderIssueCancelEntity> reply) { report(false, reply); });
}

void issueUnionPaySwipeReference() {
    PmTransactionEntity::makeOrderReferenceId(true);
}

void recordOrderMayStand(const QString& code, const QString& reason) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.transactionErrorCode = code;
    session.transactionErrorTextKey = QStringLiteral("Zorv_SDK_Error_OrderMayStand");
    session.isTransactionIncompleteError = true;
    session.errorMessage = reason;
    // The reader's word, where it ended the payment, must not name its code:
    // the money is the payment's news now.
    session.iPosTransactionResult.reset();
    // Cleared together with the result above, so neither reader value outlives the new code.
    session.iPosErrorState.reset();
}

} // namespace zorv
