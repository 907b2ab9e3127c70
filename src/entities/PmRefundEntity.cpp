/*
 * Turns a refund reply, held as text members, into the dictionary of the public answer. The field
 * table names the members of the entity, and a second table pairs public keys with a subset of
 * those members. convertEntityToResponseDic applies the second table to this object and lets
 * withCommonPart complete the result. A name added to the shared field list therefore stays out of
 * the answer until it also gets a row here.
 */
#include "entities/PmRefundEntity.h"

#include "entities/EntityResponse.h"

namespace zorv {

// The list macro puts a comma after each of its names, so nothing but the closing of the table, or
// the next entry without a comma of its own, may follow it.
ZORV_DEFINE_ENTITY(PmRefundEntity, "PmRefundEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), ZORV_REFUND_FIELDS(ZORV_REPLY_TEXT_FIELD))

namespace {
using R = ZorvResponseParam;
using Refund = PmRefundEntity;
// Reports 36 of the 40 listed fields: transactionID, centerErrorCode, paymentTime and amcNumber
// have no row.
const ResponseTextEntry<Refund> kRefundResponse[] = {
    // A reply without an order number names no order: null, not the empty text.
    {&R::orderId, &Refund::orderID, WhenEmpty::Null},
    {&R::paymentMethodCode, &Refund::paymentMethodCode},
    {&R::paymentSource, &Refund::paymentSource},
    {&R::amount, &Refund::amount},
    {&R::discountAmount, &Refund::discountAmount},
    {&R::totalAmount, &Refund::totalAmount},
    {&R::cardNumber, &Refund::cardNumber},
    {&R::cardNumberToken, &Refund::cardNumberToken},
    {&R::cardProviderCode, &Refund::cardProviderCode},
    {&R::cardExpiry, &Refund::cardExpiry},
    {&R::cardType, &Refund::cardType},
    {&R::jpo, &Refund::jpo},
    {&R::authCode, &Refund::authCode},
    {&R::acquirerCode, &Refund::acquirerCode},
    {&R::centerAcquirerId, &Refund::centerAcquirerID},
    {&R::centerTradeId, &Refund::centerTradeID},
    {&R::centerProcessId, &Refund::centerProcessID},
    {&R::centerReferenceCode, &Refund::centerReferenceCode},
    {&R::centerTransactionType, &Refund::centerTransactionType},
    {&R::centerTransactionDatetime, &Refund::centerTransactionDatetime},
    {&R::centerRefundDatetime, &Refund::centerRefundDatetime},
    {&R::centerTerminalId, &Refund::centerTerminalID},
    {&R::centerMerchantId, &Refund::centerMerchantID},
    {&R::centerMerchantName, &Refund::centerMerchantName},
    {&R::cupRequestTime, &Refund::cupRequestTime},
    {&R::emvAppId, &Refund::emvAppId},
    {&R::emvAtc, &Refund::emvAtc},
    {&R::emvAppLabel, &Refund::emvAppLabel},
    {&R::panSeqNumber, &Refund::panSeqNumber},
    {&R::aosa, &Refund::aosa},
    {&R::cvmType, &Refund::cvmType},
    {&R::cvmr, &Refund::cvmr},
    {&R::tvr, &Refund::tvr},
    {&R::tsi, &Refund::tsi},
    {&R::txnCryptogram, &Refund::txnCryptogram},
    {&R::mileageMembershipNo, &Refund::mileageMembershipNo},
};
} // namespace

ZorvResponseDictionary PmRefundEntity::convertEntityToResponseDic() const {
    return withCommonPart(*this, responseTextEntries(*this, kRefundResponse));
}

} // namespace zorv
