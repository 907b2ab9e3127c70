/*
 * Reads whole-number limits from the bundle's information dictionary through one helper that falls
 * back to a constant, and nothing is kept between calls, so a faulty key is logged again on each
 * call.
 */
#include "scenes/payment/PaymentEntryLimits.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

#include <QVariant>
#include <limits>

namespace zorv {

namespace {

int bundleInteger(const QString& key, int shipped) {
    const QVariant value = Bundle::current().objectForInfoDictionaryKey(key);
    // The stored type is tested first because QVariant would also convert a string such as "8" or
    // a double, and those must count as no integer here.
    const auto type = value.metaType().id();
    const bool integer = type == QMetaType::Int || type == QMetaType::LongLong ||
                         type == QMetaType::UInt || type == QMetaType::ULongLong;
    bool ok = false;
    const qlonglong number = integer ? value.toLongLong(&ok) : 0;
    if (!ok || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        zlog(LogArea::Scene) << "ERROR bundle key" << key << "holds no integer; using" << shipped;
        return shipped;
    }
    return static_cast<int>(number);
}

} // namespace

int PaymentEntryLimits::priceMaxLength() {
    const int length = bundleInteger(QStringLiteral("PriceMaxLength"), shippedPriceMaxLength);
    // Longer amounts could overflow qint64, so a key of 20 is logged and gives 18, while 12 passes
    // unchanged.
    if (length > largestPriceMaxLength) {
        zlog(LogArea::Scene) << "ERROR PriceMaxLength" << length
                             << "lets amounts pass 64 bits; using" << largestPriceMaxLength;
        return largestPriceMaxLength;
    }
    return length;
}

int PaymentEntryLimits::descriptionMaxLength() {
    return bundleInteger(QStringLiteral("DescriptionMaxLength"), shippedDescriptionMaxLength);
}

int PaymentEntryLimits::twoColumnThresholdForServiceSelectButton() {
    return bundleInteger(QStringLiteral("TwoColumnThresholdForServiceSelectButton"),
                         shippedTwoColumnThreshold);
}

} // namespace zorv
