/*
 * Defines the cancel reply's field table and turns a decoded reply into the answer dictionary. The
 * answer is built from kCancelResponse, which pairs a response parameter with the member that
 * supplies it.
 */
#include "entities/PmCancelEntity.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmCancelEntity, "PmCancelEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), ZORV_CANCEL_FIELDS(ZORV_REPLY_TEXT_FIELD))

namespace {
using R = ZorvResponseParam;
using Cancel = PmCancelEntity;
// transactionID, centerErrorCode, paymentTime and cardType are reply fields with no row here.
const ResponseTextEntry<Cancel> kCancelResponse[] = {
    // A reply without an order number names no order: null, not the empty text.
    {&R::orderId, &Cancel::orderID, WhenEmpty::Null},
    {&R::paymentMethodCode, &Cancel::paymentMethodCode},
    {&R::jpo, &Cancel::jpo},
    {&R::cardNumber, &Cancel::cardNumber},
    {&R::cardProviderCode, &Cancel::cardProviderCode},
    {&R::cardExpiry, &Cancel::cardExpiry},
    {&R::authCode, &Cancel::authCode},
    {&R::acquirerCode, &Cancel::acquirerCode},
};
} // namespace

// The table's eight entries are made first, then completed with the common part.
ZorvResponseDictionary PmCancelEntity::convertEntityToResponseDic() const {
    return withCommonPart(*this, responseTextEntries(*this, kCancelResponse));
}

} // namespace zorv
