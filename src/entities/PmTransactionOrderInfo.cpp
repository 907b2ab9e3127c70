#include "entities/PmTransactionOrderInfo.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmTransactionOrderInfo, "PmTransactionOrderInfo",
                   ZORV_ORDER_FIELDS_HEAD(ZORV_REPLY_TEXT_FIELD)
                       ZORV_ORDER_FIELDS_TAIL(ZORV_REPLY_TEXT_FIELD))

namespace {
using R = ZorvResponseParam;
using E = PmTransactionOrderInfo;
const ResponseTextEntry<E> kResponse[] = {
    {&R::orderId, &E::orderID},
    {&R::orderReferenceId, &E::orderReferenceID},
    {&R::paymentMethodCategory, &E::paymentMethodCategory},
    {&R::paymentMethodCode, &E::paymentMethodCode},
    {&R::paymentSource, &E::paymentSource},
    {&R::orderStatus, &E::orderStatus},
    {&R::amount, &E::amount},
    {&R::discountAmount, &E::discountAmount},
    {&R::totalAmount, &E::totalAmount},
    {&R::registeredTime, &E::registeredTime},
    {&R::paymentTime, &E::paymentTime},
    {&R::status, &E::status},
    {&R::resultCode, &E::resultCode},
    {&R::orderDescription, &E::orderDescription},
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
    {&R::settledAmount, &E::settledAmount},
    {&R::settledScale, &E::settledScale},
    {&R::settledCurrency, &E::settledCurrency},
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
    {&R::usageType, &E::usageType},
    {&R::lastUseDate, &E::lastUseDate},
};
} // namespace

const std::vector<StatusIconRule>& PmTransactionOrderInfo::statusIconRules() {
    using S = OrderStatus;
    static const std::vector<StatusIconRule> rules = {
        {"failure", {S::Init, S::Auth, S::Capture}, "icon_failed"},
        {"success", {S::Refund}, "icon_refund"},
        {"success", {S::Init, S::Auth}, "icon_authorized"},
        {nullptr, {S::Cancel}, "icon_authorized"},
    };
    return rules;
}

ZorvResponseDictionary PmTransactionOrderInfo::makeResponseDictionary() const {
    return responseTextEntries(*this, kResponse);
}

} // namespace zorv
