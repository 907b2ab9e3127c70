/*
 * Defines the field table of the mileage accrual reply.
 */
#include "entities/PmMileAccrual.h"

namespace zorv {

// Apart from txnVersion, each name also appears in the ZORV_ORDER_FIELDS lists; keep the spelling
// equal for readers that accept either record.
ZORV_DEFINE_ENTITY(PmMileAccrual, "PmMileAccrual", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(orderID), Z_TEXT(orderReferenceID),
                   Z_TEXT(transactionID), Z_TEXT(paymentMethodCode), Z_TEXT(amount),
                   Z_TEXT(totalAmount), Z_TEXT(paymentTime), Z_TEXT(amcNumber),
                   Z_TEXT(mileageMembershipNo), Z_TEXT(usageType), Z_TEXT(lastUseDate),
                   Z_TEXT(receiptURL))

} // namespace zorv
