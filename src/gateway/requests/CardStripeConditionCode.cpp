/*
 * Translates the stripe condition to and from its parameter text by searching one table, so row
 * order carries no meaning.
 */
#include "gateway/requests/CardStripeConditionCode.h"

#include <array>
#include <utility>

namespace zorv::CardStripeConditionCodes {

namespace {
constexpr std::array<std::pair<CardStripeConditionCode, const char*>, 4> kCodes{{
    {CardStripeConditionCode::NotStripe, ""},
    {CardStripeConditionCode::StripeOnIcReadableDevice, "0"},
    {CardStripeConditionCode::FallbackStripeWithIcReadSuccess, "1"},
    {CardStripeConditionCode::FallbackStripeAfterIcReadFail, "2"},
}};
} // namespace

QString rawValue(CardStripeConditionCode code) {
    for (const auto& [c, raw] : kCodes)
        if (c == code)
            return QString::fromLatin1(raw);
    return {};
}

// The whole text must match: "2" gives FallbackStripeAfterIcReadFail, while "02" or "3" gives no
// value.
std::optional<CardStripeConditionCode> fromRawValue(const QString& raw) {
    for (const auto& [c, text] : kCodes)
        if (raw == QLatin1String(text))
            return c;
    return std::nullopt;
}

} // namespace zorv::CardStripeConditionCodes
