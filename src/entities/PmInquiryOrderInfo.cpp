#include "entities/PmInquiryOrderInfo.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmInquiryOrderInfo, "PmInquiryOrderInfo",
                   ZORV_ORDER_FIELDS_HEAD(ZORV_ORDER_TEXT_FIELD) Z_TEXT(orderProcessCode),
                   ZORV_ORDER_FIELDS_TAIL(ZORV_ORDER_TEXT_FIELD))

} // namespace zorv
