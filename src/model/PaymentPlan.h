#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace zorv {

// The Japanese payment plans a card payment can carry, in their fixed order.
enum class PaymentPlan {
    Lump,
    LumpWithBonus,
    InstallmentWithBonus,
    MonthWithBonus,
    MultipleMonthsWithBonus,
    InstallmentAndBonus,
    MultipleMonthsAndBonus,
    Installment,
    Revolving
};

namespace PaymentPlans {
const std::array<PaymentPlan, 9>& allCases();
// The plan's two-digit code as the gateway uses it.
QString jpoCode(PaymentPlan plan);
// The plan whose code equals `code` exactly, if any.
std::optional<PaymentPlan> fromJpoCode(const QString& code);
// The plan's label in the current UI language, read afresh on every call;
// empty for the plans that have no label.
QString displayText(PaymentPlan plan);
} // namespace PaymentPlans

inline std::size_t qHash(PaymentPlan plan, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(plan), seed);
}

} // namespace zorv
