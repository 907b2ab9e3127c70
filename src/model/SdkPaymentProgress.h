#pragma once

#include <QString>
#include <optional>

namespace zorv {

// The values of the session's finish status. "Fail" and "Cancel" start with a
// capital letter, the others do not; observers compare the exact texts.
enum class SdkPaymentProgress { Success, Fail, Cancel, Doing, Idle };

namespace SdkPaymentProgresses {
QString rawValue(SdkPaymentProgress progress);
// Exact match (case and length) of one of the five texts.
std::optional<SdkPaymentProgress> fromRawValue(const QString& raw);
} // namespace SdkPaymentProgresses

} // namespace zorv
