#pragma once

#include <QString>
#include <optional>

namespace zorv {

// How the mileage membership was captured.
enum class AnamileDataType {
    manual,     // "manual": member number typed by hand
    jis1Track1, // "jis1Track1": member card, not read as a JIS II card
    jis2,       // "jis2": member card read as a JIS II card
    barcode     // "2dBarcode": member data from a two-dimensional code
};

namespace AnamileDataTypes {
QString rawValue(AnamileDataType type);
std::optional<AnamileDataType> fromRawValue(const QString& raw);
} // namespace AnamileDataTypes

} // namespace zorv
