/*
 * Defines the field table of the issued order's cancel reply, with orderReferenceId spelled unlike
 * the order records' orderReferenceID.
 */
#include "entities/PmOrderIssueCancelEntity.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmOrderIssueCancelEntity, "PmOrderIssueCancelEntity", Z_TEXT(status),
                   Z_TEXT(resultCode), Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(orderID),
                   Z_TEXT(orderReferenceId), Z_TEXT(transactionID), Z_TEXT(paymentMethodCode))

} // namespace zorv
