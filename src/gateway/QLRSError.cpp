/*
 * Converts gateway result codes between enum and text by table position, and sorts code texts into
 * follow-up actions. The sorting works on the text itself, so it needs no prior conversion.
 */
#include "gateway/QLRSError.h"

#include <iterator>

namespace zorv {

namespace {
// Expands the same list as the enum, so index and enumerator agree by construction.
const char* const kRawValues[] = {
#define ZORV_QLRS_RAW(c) #c,
    ZORV_QLRS_ERROR_CODES(ZORV_QLRS_RAW)
#undef ZORV_QLRS_RAW
};

bool isOneOf(const QString& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}
} // namespace

namespace QLRSErrors {

QString rawValue(QLRSError code) {
    return QString::fromLatin1(kRawValues[static_cast<int>(code)]);
}

std::optional<QLRSError> fromRawValue(const QString& raw) {
    for (int i = 0; i < int(std::size(kRawValues)); ++i)
        if (raw == QLatin1String(kRawValues[i]))
            return static_cast<QLRSError>(i);
    return std::nullopt;
}

bool isCardReadRetryCode(const std::optional<QString>& resultCode) {
    return resultCode && isOneOf(*resultCode, {"103", "104", "107", "201"});
}

EmvAuthorizeFailureType emvAuthorizeFailureType(const std::optional<QString>& resultCode,
                                                const std::optional<QString>& emvData) {
    if (!resultCode)
        return EmvAuthorizeFailureType::transactionFailure;
    // Tested before the EMV data, so "103" stays normal even when data came back. "107" is a retry
    // code above but is not listed here: with data it gives toAdvice, without it
    // transactionFailure.
    if (isOneOf(*resultCode, {"103", "104", "201"}))
        return EmvAuthorizeFailureType::normal;
    if (emvData && !emvData->isEmpty())
        return EmvAuthorizeFailureType::toAdvice;
    return EmvAuthorizeFailureType::transactionFailure;
}

} // namespace QLRSErrors

} // namespace zorv
