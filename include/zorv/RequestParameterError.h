#pragma once

// What a check of the host's parameters found.

#include "zorv/ZorvParams.h"

#include <QString>
#include <optional>

namespace zorv {

enum class ParameterErrorType { NoError, Required, Invalid };

namespace ParameterErrorTypes {
// "", "required", "invalid".
QString rawValue(ParameterErrorType type);
// Exact match of one of the three texts; nothing for any other text.
std::optional<ParameterErrorType> fromRawValue(const QString& raw);
} // namespace ParameterErrorTypes

// The outcome of one check: the kind of error, the key at fault (none when the
// check passed) and the numeric code the host is told (0 when it passed).
struct RequestParameterError {
    ParameterErrorType errorType = ParameterErrorType::NoError;
    const ZorvRequestParam* parameterName = nullptr;
    int errorCode = 0;

    static RequestParameterError none() { return {}; }
    bool isError() const { return errorType != ParameterErrorType::NoError; }
    bool operator==(const RequestParameterError&) const = default;
};

} // namespace zorv
