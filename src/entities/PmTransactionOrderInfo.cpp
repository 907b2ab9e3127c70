/*
 * Describes one order of the history in two ways: as a dictionary for the public answer, and as
 * rules that pick an icon from its result and order status. The field table is built from the head
 * and tail parts of a shared name list, the same parts that declare the members. The response
 * table is separate and written by hand, so a new field is not reported until it gets a row there.
 */
#include "entities/PmTransactionOrderInfo.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmTransactionOrderInfo, "PmTransactionOrderInfo",
                   ZORV_ORDER_FIELDS_HEAD(ZORV_REPLY_TEXT_FIELD)
                       ZORV_ORDER_FIELDS_TAIL(ZORV_REPLY_TEXT_FIELD))

namespace {
using R = ZorvResponseParam;
using OrderInfo = PmTransactionOrderInfo;
// Unlike the refund's table, this one has rows for status and resultCode, because
// makeResponseDictionary returns the entries without calling withCommonPart. The orderId row also
// has no WhenEmpty::Null, so it is treated like the other rows.
const ResponseTextEntry<OrderInfo> kOrderInfoResponse[] = {
    {&R::orderId, &OrderInfo::orderID},
    {&R::orderReferenceId, &OrderInfo::orderReferenceID},
    {&R::paymentMethodCategory, &OrderInfo::paymentMethodCategory},
    {&R::paymentMethodCode, &OrderInfo::paymentMethodCode},
    {&R::paymentSource, &OrderInfo::paymentSource},
    {&R::orderStatus, &OrderInfo::orderStatus},
    {&R::amount, &OrderInfo::amount},
    {&R::discountAmount, &OrderInfo::discountAmount},
    {&R::totalAmount, &OrderInfo::totalAmount},
    {&R::registeredTime, &OrderInfo::registeredTime},
    {&R::paymentTime, &OrderInfo::paymentTime},
    {&R::status, &OrderInfo::status},
    {&R::resultCode, &OrderInfo::resultCode},
    {&R::orderDescription, &OrderInfo::orderDescription},
    {&R::cardNumber, &OrderInfo::cardNumber},
    {&R::cardNumberToken, &OrderInfo::cardNumberToken},
    {&R::cardProviderCode, &OrderInfo::cardProviderCode},
    {&R::cardExpiry, &OrderInfo::cardExpiry},
    {&R::cardType, &OrderInfo::cardType},
    {&R::jpo, &OrderInfo::jpo},
    {&R::authCode, &OrderInfo::authCode},
    {&R::acquirerCode, &OrderInfo::acquirerCode},
    {&R::centerAcquirerId, &OrderInfo::centerAcquirerID},
    {&R::centerTradeId, &OrderInfo::centerTradeID},
    {&R::centerProcessId, &OrderInfo::centerProcessID},
    {&R::centerReferenceCode, &OrderInfo::centerReferenceCode},
    {&R::centerTransactionType, &OrderInfo::centerTransactionType},
    {&R::centerTransactionDatetime, &OrderInfo::centerTransactionDatetime},
    {&R::centerRefundDatetime, &OrderInfo::centerRefundDatetime},
    {&R::centerTerminalId, &OrderInfo::centerTerminalID},
    {&R::centerMerchantId, &OrderInfo::centerMerchantID},
    {&R::centerMerchantName, &OrderInfo::centerMerchantName},
    {&R::cupRequestTime, &OrderInfo::cupRequestTime},
    {&R::settledAmount, &OrderInfo::settledAmount},
    {&R::settledScale, &OrderInfo::settledScale},
    {&R::settledCurrency, &OrderInfo::settledCurrency},
    {&R::emvAppId, &OrderInfo::emvAppId},
    {&R::emvAtc, &OrderInfo::emvAtc},
    {&R::emvAppLabel, &OrderInfo::emvAppLabel},
    {&R::panSeqNumber, &OrderInfo::panSeqNumber},
    {&R::aosa, &OrderInfo::aosa},
    {&R::cvmType, &OrderInfo::cvmType},
    {&R::cvmr, &OrderInfo::cvmr},
    {&R::tvr, &OrderInfo::tvr},
    {&R::tsi, &OrderInfo::tsi},
    {&R::txnCryptogram, &OrderInfo::txnCryptogram},
    {&R::mileageMembershipNo, &OrderInfo::mileageMembershipNo},
    {&R::usageType, &OrderInfo::usageType},
    {&R::lastUseDate, &OrderInfo::lastUseDate},
};
} // namespace

const std::vector<StatusIconRule>& PmTransactionOrderInfo::statusIconRules() {
    using S = OrderStatus;
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. No result and status pair fits two rows: "failure" with Auth leads to
    // icon_failed, "success" with Auth to icon_authorized. Cancel occurs only in the last row,
    // which names no result text. Keep the rows free of overlap when adding one, or their order
    // starts to matter.
    static const std::vector<StatusIconRule> rules = {
        {"failure", {S::Init, S::Auth, S::Capture}, "icon_failed"},
        {"success", {S::Refund}, "icon_refund"},
        {"success", {S::Init, S::Auth}, "icon_authorized"},
        {nullptr, {S::Cancel}, "icon_authorized"},
    };
    return rules;
}

ZorvResponseDictionary PmTransactionOrderInfo::makeResponseDictionary() const {
    return responseTextEntries(*this, kOrderInfoResponse);
}

} // namespace zorv
