/*
 * Translates the membership capture type to and from its text by searching one table in both
 * directions.
 */
#include "gateway/requests/AnamileDataType.h"

#include <array>
#include <utility>

namespace zorv::AnamileDataTypes {

namespace {
// Rows are matched by value, so their order is free. The barcode text is "2dBarcode", not the
// enumerator's name.
constexpr std::array<std::pair<AnamileDataType, const char*>, 4> kTypes{{
    {AnamileDataType::manual, "manual"},
    {AnamileDataType::jis1Track1, "jis1Track1"},
    {AnamileDataType::jis2, "jis2"},
    {AnamileDataType::barcode, "2dBarcode"},
}};
} // namespace

QString rawValue(AnamileDataType type) {
    for (const auto& [t, raw] : kTypes)
        if (t == type)
            return QString::fromLatin1(raw);
    // A value without a row gives a null string.
    return {};
}

std::optional<AnamileDataType> fromRawValue(const QString& raw) {
    for (const auto& [t, text] : kTypes)
        if (raw == QLatin1String(text))
            return t;
    return std::nullopt;
}

} // namespace zorv::AnamileDataTypes
