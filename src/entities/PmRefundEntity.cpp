#include "entities/PmRefundEntity.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmRefundEntity, "PmRefundEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), ZORV_REFUND_FIELDS(ZORV_REPLY_TEXT_FIELD))

namespace {
using R = ZorvResponseParam;
using E = PmRefundEntity;
const ResponseTextEntry<E> kResponse[] = {
    {&R::orderId, &E::orderID},
    {&R::paymentMethodCode, &E::paymentMethodCode},
    {&R::paymentSource, &E::paymentSource},
    {&R::amount, &E::amount},
    {&R::discountAmount, &E::discountAmount},
    {&R::totalAmount, &E::totalAmount},
    {&R::cardNumber, &E::cardNumber},
    {&R::cardNumberToken, &E::cardNumberToken},
    {&R::cardProviderCode, &E::cardProviderCode},
    {&R::cardExpiry, &E::cardExpiry},
    {&R::cardType, &E::cardType},
    {&R::jpo, &E::jpo},
    {&R::authCode, &E::authCode},
    {&R::acquirerCode, &E::acquirerCode},
    {&R::centerAcquirerId, &E::centerAcquirerID},
    {&R::centerTradeId, &E::centerTradeID},
    {&R::centerProcessId, &E::centerProcessID},
    {&R::centerReferenceCode, &E::centerReferenceCode},
    {&R::centerTransactionType, &E::centerTransactionType},
    {&R::centerTransactionDatetime, &E::centerTransactionDatetime},
    {&R::centerRefundDatetime, &E::centerRefundDatetime},
    {&R::centerTerminalId, &E::centerTerminalID},
    {&R::centerMerchantId, &E::centerMerchantID},
    {&R::centerMerchantName, &E::centerMerchantName},
    {&R::cupRequestTime, &E::cupRequestTime},
    {&R::emvAppId, &E::emvAppId},
    {&R::emvAtc, &E::emvAtc},
    {&R::emvAppLabel, &E::emvAppLabel},
    {&R::panSeqNumber, &E::panSeqNumber},
    {&R::aosa, &E::aosa},
    {&R::cvmType, &E::cvmType},
    {&R::cvmr, &E::cvmr},
    {&R::tvr, &E::tvr},
    {&R::tsi, &E::tsi},
    {&R::txnCryptogram, &E::txnCryptogram},
    {&R::mileageMembershipNo, &E::mileageMembershipNo},
};
} // namespace

ZorvResponseDictionary PmRefundEntity::convertEntityToResponseDic() const {
    return withCommonPart(*this, responseTextEntries(*this, kResponse));
}

} // namespace zorv
