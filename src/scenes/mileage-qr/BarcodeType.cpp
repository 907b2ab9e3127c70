/*
 * Translates symbologies between enum case, text name and capture metadata type through one
 * constant table, and works out which of them the bundle enables. Lookups by case index the table,
 * lookups by name search it, and its order becomes the order of every list returned. The enabled
 * list is built on first use and held in a process-wide optional until a test resets it.
 */
#include "scenes/mileage-qr/BarcodeType.h"

#include "platform/capture/BarcodeDecoder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

namespace zorv::BarcodeTypes {

namespace {

struct Row {
    BarcodeType type;
    const char* raw;
    MetadataObjectType metadata;
};

// Rows must stand in the enum's declaration order, because row() uses the enum value as the index:
// BarcodeType::QR is 8 and has to be the ninth row. A new case needs its row at the same position.
const Row kRows[] = {
    {BarcodeType::UPCE, "UPCE", MetadataObjectType::UPCECode},
    {BarcodeType::Code39, "Code39", MetadataObjectType::Code39Code},
    {BarcodeType::Code39Mod43, "Code39Mod43", MetadataObjectType::Code39Mod43Code},
    {BarcodeType::EAN13, "EAN13", MetadataObjectType::EAN13Code},
    {BarcodeType::EAN8, "EAN8", MetadataObjectType::EAN8Code},
    {BarcodeType::Code93, "Code93", MetadataObjectType::Code93Code},
    {BarcodeType::Code128, "Code128", MetadataObjectType::Code128Code},
    {BarcodeType::PDF417, "PDF417", MetadataObjectType::PDF417Code},
    {BarcodeType::QR, "QR", MetadataObjectType::QRCode},
    {BarcodeType::Aztec, "Aztec", MetadataObjectType::AztecCode},
    {BarcodeType::Interleaved2of5, "Interleaved2of5", MetadataObjectType::Interleaved2of5Code},
    {BarcodeType::ITF14, "ITF14", MetadataObjectType::ITF14Code},
    {BarcodeType::DataMatrix, "DataMatrix", MetadataObjectType::DataMatrixCode},
};

const Row& row(BarcodeType type) {
    return kRows[int(type)];
}

std::optional<QList<BarcodeType>>& kept() {
    // An empty optional means not read yet; an empty list means read with nothing enabled, and is
    // not read again.
    static std::optional<QList<BarcodeType>> types;
    return types;
}

} // namespace

const QList<BarcodeType>& allCases() {
    static const QList<BarcodeType> cases = [] {
        QList<BarcodeType> all;
        for (const Row& r : kRows)
            all.append(r.type);
        return all;
    }();
    return cases;
}

QString rawValue(BarcodeType type) {
    return QString::fromLatin1(row(type).raw);
}

std::optional<BarcodeType> fromRawValue(const QString& raw) {
    for (const Row& r : kRows)
        if (raw == QLatin1String(r.raw))
            return r.type;
    return std::nullopt;
}

MetadataObjectType metadataObjectType(BarcodeType type) {
    return row(type).metadata;
}

QList<BarcodeType> typesEnabledBy(const QVariant& setting) {
    if (setting.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = setting.toMap();
    QStringList enabled;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // A dictionary from text to Boolean: one value of another kind and
        // the whole setting is not of that shape.
        if (it.value().typeId() != QMetaType::Bool)
            return {};
        if (it.value().toBool())
            enabled.append(it.key());
    }
    // Walking the table instead of the map gives case order and drops unknown names: {EAN13: true,
    // EAN8: false, Foo: true, QR: true} gives EAN13, QR.
    QList<BarcodeType> types;
    for (const Row& r : kRows)
        if (enabled.contains(QLatin1String(r.raw)))
            types.append(r.type);
    return types;
}

const QList<BarcodeType>& availableTypes() {
    if (!kept()) {
        kept() = typesEnabledBy(Bundle::current().objectForInfoDictionaryKey(
            QStringLiteral("Barcode Type Availables")));
        for (const BarcodeType type : *kept())
            if (!BarcodeDecoder::reads(row(type).metadata))
                zlog(LogArea::Settings).noquote()
                    << "Barcode Type Availables:" << row(type).raw
                    << "is unavailable with this decoder version (it reads outside its memory "
                       "on some such pictures); those codes are not read";
    }
    return *kept();
}

// References handed out earlier by availableTypes() point into the dropped list and must not be
// used afterwards.
void resetAvailableTypesForTesting() {
    kept().reset();
}

} // namespace zorv::BarcodeTypes
