#pragma once

#include <QString>
#include <optional>

namespace zorv {

// How a magnetic-stripe read relates to the card's chip.
enum class CardStripeConditionCode {
    NotStripe,                       // "": no chip condition; the parameter is not sent
    StripeOnIcReadableDevice,        // "0"
    FallbackStripeWithIcReadSuccess, // "1"
    FallbackStripeAfterIcReadFail    // "2"
};

namespace CardStripeConditionCodes {
QString rawValue(CardStripeConditionCode code);
std::optional<CardStripeConditionCode> fromRawValue(const QString& raw);
} // namespace CardStripeConditionCodes

} // namespace zorv
