#pragma once

#include <QString>

namespace zorv {

// The three integers of the library bundle's information dictionary that
// shape the entry scenes. A key that is missing or holds no integer is
// logged and its shipped value used.
class PaymentEntryLimits {
public:
    PaymentEntryLimits() = delete;

    static constexpr int shippedPriceMaxLength = 8;
    static constexpr int shippedDescriptionMaxLength = 30;
    static constexpr int shippedTwoColumnThreshold = 4;
    // Eighteen decimal digits always fit a signed 64-bit amount.
    static constexpr int largestPriceMaxLength = 18;

    // Most digits of the amount, never above largestPriceMaxLength.
    static int priceMaxLength();
    // Most characters of the goods description.
    static int descriptionMaxLength();
    // From this many services on, the service buttons stand in two columns.
    static int twoColumnThresholdForServiceSelectButton();
};

} // namespace zorv
