/*
 * Converts the finish status to its exact text and back through one table.
 */
#include "model/SdkPaymentProgress.h"

namespace zorv::SdkPaymentProgresses {

namespace {
// Indexed by the enum's value, so the order here must match the enumerators; the loop bound 5 in
// fromRawValue is this table's length.
const char* const kRaw[] = {"success", "Fail", "Cancel", "doing", "idle"};
}

QString rawValue(SdkPaymentProgress progress) {
    return QString::fromLatin1(kRaw[static_cast<int>(progress)]);
}

std::optional<SdkPaymentProgress> fromRawValue(const QString& raw) {
    for (int i = 0; i < 5; ++i)
        if (raw == QLatin1String(kRaw[i]))
            return static_cast<SdkPaymentProgress>(i);
    return std::nullopt;
}

} // namespace zorv::SdkPaymentProgresses
