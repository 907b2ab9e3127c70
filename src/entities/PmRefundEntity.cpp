#include "entities/PmRefundEntity.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmRefundEntity, "PmRefundEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(orderID), Z_TEXT(transactionID),
                   Z_TEXT(paymentMethodCode), Z_TEXT(paymentSource), Z_TEXT(amount),
                   Z_TEXT(discountAmount), Z_TEXT(totalAmount), Z_TEXT(centerErrorCode),
                   Z_TEXT(cardNumber), Z_TEXT(cardNumberToken), Z_TEXT(cardProviderCode),
                   Z_TEXT(cardExpiry), Z_TEXT(paymentTime), Z_TEXT(jpo), Z_TEXT(authCode),
                   Z_TEXT(acquirerCode), Z_TEXT(cardType), Z_TEXT(centerAcquirerID),
                   Z_TEXT(centerTradeID), Z_TEXT(centerProcessID), Z_TEXT(centerReferenceCode),
                   Z_TEXT(centerTransactionType), Z_TEXT(centerTransactionDatetime),
                   Z_TEXT(centerRefundDatetime), Z_TEXT(centerTerminalID), Z_TEXT(centerMerchantID),
                   Z_TEXT(centerMerchantName), Z_TEXT(cupRequestTime), Z_TEXT(emvAppId),
                   Z_TEXT(emvAtc), Z_TEXT(emvAppLabel), Z_TEXT(panSeqNumber), Z_TEXT(tvr),
                   Z_TEXT(tsi), Z_TEXT(cvmType), Z_TEXT(cvmr), Z_TEXT(txnCryptogram),
                   Z_TEXT(amcNumber), Z_TEXT(mileageMembershipNo), Z_TEXT(aosa))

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
