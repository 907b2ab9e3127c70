/*
 * Defines the field table of the fast payment reply, whose members are all inherited.
 */
#include "entities/PmFastPayment.h"

namespace zorv {

// A sales member left out of this list would still compile, but would have no entry under its
// name. The order here differs from ISalesEntity's, while the names must match it.
ZORV_DEFINE_ENTITY(PmFastPayment, "PmFastPayment", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(orderID), Z_TEXT(orderReferenceID),
                   Z_TEXT(transactionID), Z_TEXT(amount), Z_TEXT(totalAmount),
                   Z_TEXT(centerErrorCode), Z_TEXT(cardNumber), Z_TEXT(cardProviderCode),
                   Z_TEXT(cardExpiry), Z_TEXT(paymentTime), Z_TEXT(jpo), Z_TEXT(authCode),
                   Z_TEXT(acquirerCode), Z_TEXT(receiptURL), Z_TEXT(cardType),
                   Z_TEXT(centerProcessID), Z_TEXT(cupRequestTime), Z_TEXT(cvmType),
                   Z_TEXT(emvAppId), Z_TEXT(emvAtc), Z_TEXT(emvAppLabel), Z_TEXT(panSeqNumber),
                   Z_TEXT(aosa), Z_TEXT(tvr), Z_TEXT(tsi), Z_TEXT(cvmr))

} // namespace zorv
