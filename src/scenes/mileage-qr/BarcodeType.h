#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace zorv {

// The symbologies the camera code scanner can be told to look for; the raw
// value is the case name.
enum class BarcodeType {
    UPCE,
    Code39,
    Code39Mod43,
    EAN13,
    EAN8,
    Code93,
    Code128,
    PDF417,
    QR,
    Aztec,
    Interleaved2of5,
    ITF14,
    DataMatrix,
};

namespace BarcodeTypes {

// Every case, in declaration order.
const QList<BarcodeType>& allCases();
QString rawValue(BarcodeType type);
// Exactly the 13 case names, letter case included.
std::optional<BarcodeType> fromRawValue(const QString& raw);
MetadataObjectType metadataObjectType(BarcodeType type);

// The enabled symbologies: read from the bundle's "Barcode Type Availables"
// on first use and kept for the process. An enabled one the decoder does not
// read (BarcodeDecoder::reads) stays listed and is logged once as unavailable.
const QList<BarcodeType>& availableTypes();
// The enabled symbologies a value of that key gives: a dictionary from case
// names to true, taken in case order; anything else enables none.
QList<BarcodeType> typesEnabledBy(const QVariant& setting);
// Forgets the kept list, so the next use reads the bundle again (tests).
void resetAvailableTypesForTesting();

} // namespace BarcodeTypes

} // namespace zorv
