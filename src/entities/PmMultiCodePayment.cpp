/*
 * Defines the field table of the wallet payment reply.
 */
#include "entities/PmMultiCodePayment.h"

namespace zorv {

// Apart from txnVersion, these names are a subset of the ZORV_ORDER_FIELDS lists. orderStatus is
// not among them, so a reader that takes either record cannot count on finding an order state
// here.
ZORV_DEFINE_ENTITY(PmMultiCodePayment, "PmMultiCodePayment", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(orderID), Z_TEXT(orderReferenceID),
                   Z_TEXT(transactionID), Z_TEXT(paymentMethodCode), Z_TEXT(paymentSource),
                   Z_TEXT(amount), Z_TEXT(discountAmount), Z_TEXT(totalAmount), Z_TEXT(paymentTime),
                   Z_TEXT(cardNumberToken), Z_TEXT(centerAcquirerID), Z_TEXT(centerTradeID),
                   Z_TEXT(centerProcessID), Z_TEXT(centerReferenceCode),
                   Z_TEXT(centerTransactionType), Z_TEXT(centerTransactionDatetime),
                   Z_TEXT(centerTerminalID), Z_TEXT(centerMerchantID), Z_TEXT(centerMerchantName),
                   Z_TEXT(receiptURL))

} // namespace zorv
