#pragma once

#include "entities/OrderRecordDisplay.h"
#include "entities/OrderRecordFields.h"
#include "model/BmEntity.h"
#include "zorv/ZorvParams.h"

namespace zorv {

// One order as the transaction-history search reports it. The public cancel
// also makes one to name the order it cancels.
class PmTransactionOrderInfo : public BmEntity,
                               public OrderRecordDisplayValues<PmTransactionOrderInfo> {
    ZORV_ENTITY(PmTransactionOrderInfo)
public:
    ZORV_ORDER_FIELDS_HEAD(ZORV_REPLY_MEMBER)
    ZORV_ORDER_FIELDS_TAIL(ZORV_REPLY_MEMBER)

    // The order's entry of the public history list: 49 texts, empty ones
    // included. transactionID, message, amcNumber, receiptURL, email and
    // phoneNo are not reported.
    ZorvResponseDictionary makeResponseDictionary() const;

    // Failed while open or captured, refunded, or authorised (a cancelled
    // order shows as authorised too).
    static const std::vector<StatusIconRule>& statusIconRules();
};

} // namespace zorv
