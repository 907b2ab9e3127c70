/*
 * Maps parameter error types to their texts and back through one table, so both directions stay in
 * step.
 */
#include "zorv/RequestParameterError.h"

#include <array>
#include <utility>

namespace zorv {

namespace {
const std::array<std::pair<ParameterErrorType, const char*>, 3> kRawValues{{
    {ParameterErrorType::NoError, ""},
    {ParameterErrorType::Required, "required"},
    {ParameterErrorType::Invalid, "invalid"},
}};
} // namespace

QString ParameterErrorTypes::rawValue(ParameterErrorType type) {
    for (const auto& [t, raw] : kRawValues)
        if (t == type)
            return QString::fromLatin1(raw);
    return {};
}

// The match is exact and case-sensitive: "required" gives Required, while "Required" matches no
// row and gives nullopt.
std::optional<ParameterErrorType> ParameterErrorTypes::fromRawValue(const QString& raw) {
    for (const auto& [t, text] : kRawValues)
        if (raw == QLatin1String(text))
            return t;
    return std::nullopt;
}

} // namespace zorv
