/*
 * Defines the inquiry's order record: its field table, the rules that pick its status icon, and a
 * check for UnionPay chip payments.
 */
#include "entities/PmInquiryOrderInfo.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmInquiryOrderInfo, "PmInquiryOrderInfo",
                   ZORV_ORDER_FIELDS_HEAD(ZORV_REPLY_TEXT_FIELD) Z_TEXT(orderProcessCode),
                   ZORV_ORDER_FIELDS_TAIL(ZORV_REPLY_TEXT_FIELD))

const std::vector<StatusIconRule>& PmInquiryOrderInfo::statusIconRules() {
    using S = OrderStatus;
    // Built once, on the first call. "success" with "capture" matches no row and gives no icon,
    // while a cancel gets icon_authorized whatever its non-empty status.
    static const std::vector<StatusIconRule> rules = {
        {"failure", {S::Init, S::Auth, S::PreCapture, S::Capture}, "icon_failed"},
        {"success", {S::PreRefund, S::Refund}, "icon_refund"},
        {"success", {S::Init, S::Auth, S::PreCapture}, "icon_authorized"},
        {nullptr, {S::Cancel}, "icon_authorized"},
    };
    return rules;
}

bool PmInquiryOrderInfo::isUnionPayICCard(const std::optional<PaymentMethod>& method,
                                          const std::optional<QString>& readType) const {
    // An absent readType compares unequal to "IC", so it needs no test of its own.
    return method && *method == PaymentMethod::unionPay() && readType == QStringLiteral("IC");
}

} // namespace zorv
