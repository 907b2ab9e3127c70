#pragma once

#include "entities/OrderRecordDisplay.h"
#include "entities/OrderRecordFields.h"
#include "model/BmEntity.h"
#include "model/PaymentMethod.h"

#include <optional>

namespace zorv {

// The order record of an order inquiry: the history's order fields plus the
// gateway's processing state. When the order proves paid, the payment flow
// reads it by name in place of the payment step's own reply.
class PmInquiryOrderInfo : public BmEntity, public OrderRecordDisplayValues<PmInquiryOrderInfo> {
    ZORV_ENTITY(PmInquiryOrderInfo)
public:
    ZORV_ORDER_FIELDS_HEAD(ZORV_REPLY_MEMBER)
    // "00": the gateway has finished with the order; "01": still working on it.
    QString orderProcessCode;
    ZORV_ORDER_FIELDS_TAIL(ZORV_REPLY_MEMBER)

    // Wider than the history record's rules: pre-capture and pre-refund
    // states have icons too.
    static const std::vector<StatusIconRule>& statusIconRules();

    // A UnionPay card payment read from the chip: `method` is the UnionPay
    // card method and `readType` is exactly "IC". Reads no field.
    bool isUnionPayICCard(const std::optional<PaymentMethod>& method,
                          const std::optional<QString>& readType) const;
};

} // namespace zorv
