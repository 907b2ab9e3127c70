#include "transaction/OrderIssueCancel.h"

#include "gateway/requests/PrOrderIssueCancel.h"
#include "model/PmTransactionEntity.h"

namespace zorv {

void sendOrderIssueCancel(OrderIssueCancelCompletion completion) {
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

} // namespace zorv
