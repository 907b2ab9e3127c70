#pragma once

#include "entities/OrderRecordFields.h"
#include "model/BmEntity.h"

namespace zorv {

// The order record of an order inquiry: the history's order fields plus the
// gateway's processing state. When the order proves paid, the payment flow
// reads it by name in place of the payment step's own reply.
class PmInquiryOrderInfo : public BmEntity {
    ZORV_ENTITY(PmInquiryOrderInfo)
public:
    ZORV_ORDER_FIELDS_HEAD(ZORV_ORDER_MEMBER)
    // "00": the gateway has finished with the order; "01": still working on it.
    QString orderProcessCode;
    ZORV_ORDER_FIELDS_TAIL(ZORV_ORDER_MEMBER)
};

} // namespace zorv
