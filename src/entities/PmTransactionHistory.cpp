/*
 * Combines history replies and turns them into the public history list. copyFrom replaces a
 * reply's content while appendFrom extends it, and convertEntityToResponseDic asks each order for
 * its own dictionary before the common part is added.
 */
#include "entities/PmTransactionHistory.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmTransactionHistory, "PmTransactionHistory", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_LIST(orderInfos), Z_FLAG(needsRefresh))

std::vector<std::shared_ptr<PmTransactionOrderInfo>> PmTransactionHistory::orderInfoList() const {
    return orderInfos->typed();
}

void PmTransactionHistory::copyFrom(const PmTransactionHistory& other) {
    status = other.status;
    resultCode = other.resultCode;
    message = other.message;
    txnVersion = other.txnVersion;
    orderInfos = other.orderInfos;
}

void PmTransactionHistory::appendFrom(const PmTransactionHistory& other) {
    // Copy other's entries first: `other` may be this very reply.
    const std::vector<EntityPtr> added = other.orderInfos->entities();
    std::vector<EntityPtr> all = orderInfos->entities();
    all.insert(all.end(), added.begin(), added.end());
    // Changes the existing list object instead of replacing it, so a reply that shares the list
    // through copyFrom sees the added orders too. With 2 orders here and 3 in other, the list ends
    // with 5.
    orderInfos->setEntities(std::move(all));
}

ZorvResponseDictionary PmTransactionHistory::convertEntityToResponseDic() const {
    std::vector<ZorvResponseDictionary> orders;
    // An entry that is null or of another type fails the cast and is skipped.
    for (const EntityPtr& entry : orderInfos->entities())
        if (const auto order = std::dynamic_pointer_cast<PmTransactionOrderInfo>(entry))
            orders.push_back(order->makeResponseDictionary());
    ZorvResponseDictionary own;
    own.insert(ZorvResponseParam::historyList(),
               ZorvResponseValue::dictionaries(std::move(orders)));
    return withCommonPart(*this, own);
}

} // namespace zorv
