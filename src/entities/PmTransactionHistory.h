#pragma once

#include "entities/PmTransactionOrderInfo.h"
#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

namespace zorv {

// The reply to the transaction-history search: the orders found, in the
// gateway's order.
class PmTransactionHistory : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmTransactionHistory)
public:
    BmEntityListPtr<PmTransactionOrderInfo> orderInfos =
        std::make_shared<BmEntityList<PmTransactionOrderInfo>>();
    bool needsRefresh = false;

    std::vector<std::shared_ptr<PmTransactionOrderInfo>> orderInfoList() const;

    // Takes the four common texts and shares `other`'s very list object, so
    // later changes through either reply show in both. needsRefresh stays.
    void copyFrom(const PmTransactionHistory& other);
    // Appends the records `other` holds now (the same record objects); the
    // texts and needsRefresh stay. Appending a reply to itself doubles it once.
    void appendFrom(const PmTransactionHistory& other);

    // Exactly status, resultCode and historyList (one dictionary per order).
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
