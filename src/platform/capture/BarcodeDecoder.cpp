#define ZX_USE_UTF8
#include "platform/capture/BarcodeDecoder.h"

#include <ZXing/ReadBarcode.h>
#include <ZXing/ZXVersion.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace zorv::BarcodeDecoder {

namespace {

using ZXing::BarcodeFormat;
using Type = MetadataObjectType;

// The decoder format that reads each symbology.
struct FormatRow {
    Type type;
    BarcodeFormat format;
};

const FormatRow kFormats[] = {
    {Type::UPCECode, BarcodeFormat::UPCE},
    {Type::Code39Code, BarcodeFormat::Code39},
    {Type::Code39Mod43Code, BarcodeFormat::Code39},
    {Type::EAN13Code, BarcodeFormat::EAN13},
    {Type::EAN8Code, BarcodeFormat::EAN8},
    {Type::Code93Code, BarcodeFormat::Code93},
    {Type::Code128Code, BarcodeFormat::Code128},
    {Type::PDF417Code, BarcodeFormat::PDF417},
    {Type::QRCode, BarcodeFormat::QRCode},
    {Type::AztecCode, BarcodeFormat::Aztec},
    {Type::Interleaved2of5Code, BarcodeFormat::ITF},
    {Type::ITF14Code, BarcodeFormat::ITF},
    {Type::DataMatrixCode, BarcodeFormat::DataMatrix},
};

// Decoder formats that some pictures make the decoder read outside its own
// memory, up to the last version known to: a camera pointed at noise can
// meet such a picture, so those formats are not handed to such a version.
struct UnsafeFormat {
    BarcodeFormat format;
    int major, minor, patch; // the last version known to read out of bounds
};

const UnsafeFormat kUnsafeFormats[] = {
    // Reads past a buffer while correcting the codewords of a damaged symbol.
    {BarcodeFormat::PDF417, 1, 4, 0},
};

constexpr int versionNumber(int major, int minor, int patch) {
    return (major * 1000 + minor) * 1000 + patch;
}

bool decoderIsSafeFor(BarcodeFormat format) {
    constexpr int linked =
        versionNumber(ZXING_VERSION_MAJOR, ZXING_VERSION_MINOR, ZXING_VERSION_PATCH);
    for (const UnsafeFormat& u : kUnsafeFormats)
        if (u.format == format && linked <= versionNumber(u.major, u.minor, u.patch))
            return false;
    return true;
}

const char kCode39Characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

std::optional<MetadataObject> classify(BarcodeFormat format, const QString& text,
                                       const QList<Type>& types) {
    auto enabled = [&types](Type t) {
        return types.contains(t);
    };
    auto object = [&text](Type t, const QString& value) {
        return MetadataObject{t, value.isNull() ? std::optional<QString>() : value, {}};
    };
    if (format == BarcodeFormat::ITF) {
        if (enabled(Type::ITF14Code) && isItf14(text))
            return object(Type::ITF14Code, text);
        if (enabled(Type::Interleaved2of5Code))
            return object(Type::Interleaved2of5Code, text);
        return std::nullopt;
    }
    if (format == BarcodeFormat::Code39) {
        if (enabled(Type::Code39Mod43Code) && hasMod43CheckCharacter(text))
            return object(Type::Code39Mod43Code, text.left(text.size() - 1));
        if (enabled(Type::Code39Code))
            return object(Type::Code39Code, text);
        return std::nullopt;
    }
    for (const FormatRow& row : kFormats)
        if (row.format == format && enabled(row.type))
            return object(row.type, text);
    return std::nullopt;
}

// Asked for several linear symbols, the decoder library can stop the whole
// process on one of its own assertions (when it merges two reads of a linear
// code it has already counted over several scan lines), so a picture a
// customer holds up could end the host application. Linear codes are
// therefore read one per frame; two-dimensional ones, merged by position,
// as many as the frame holds.
// The decoder library throws on some pictures (seen: an index past the end of
// its own table in the Aztec detector on a picture of a few pixels); such a
// frame reads as no code rather than ending the process.
ZXing::Results readOrNothing(const ZXing::ImageView& view, const ZXing::DecodeHints& hints) {
    try {
        return ZXing::ReadBarcodes(view, hints);
    } catch (const std::exception&) {
        return {};
    }
}

ZXing::Results readSymbols(const ZXing::ImageView& view, ZXing::BarcodeFormats formats) {
    const ZXing::BarcodeFormats linear =
        formats & ZXing::BarcodeFormats(BarcodeFormat::LinearCodes);
    const ZXing::BarcodeFormats matrix =
        formats & ZXing::BarcodeFormats(BarcodeFormat::MatrixCodes);
    ZXing::Results found;
    if (!matrix.empty())
        found = readOrNothing(view, ZXing::DecodeHints().setFormats(matrix));
    if (!linear.empty())
        for (ZXing::Result& r :
             readOrNothing(view, ZXing::DecodeHints().setFormats(linear).setMaxNumberOfSymbols(1)))
            found.push_back(std::move(r));
    return found;
}

} // namespace

QRect windowInPicture(const QSize& size, const QRectF& r) {
    const QRectF upright(1.0 - r.y() - r.height(), r.x(), r.height(), r.width());
    const QRectF unit = upright.intersected(QRectF(0, 0, 1, 1));
    if (unit.isEmpty())
        return {};
    // Rounded: 1 - 0.1 - 0.8 is a hair below 0.1 in binary.
    const int left = int(std::lround(unit.left() * size.width()));
    const int top = int(std::lround(unit.top() * size.height()));
    const int right = int(std::lround(unit.right() * size.width()));
    const int bottom = int(std::lround(unit.bottom() * size.height()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QList<MetadataObject> decode(const QImage& frame, const QRectF& rectOfInterest,
                             const QList<MetadataObjectType>& types) {
    QList<MetadataObject> found;
    ZXing::BarcodeFormats formats;
    for (const FormatRow& row : kFormats)
        if (types.contains(row.type) && decoderIsSafeFor(row.format))
            formats |= row.format;
    if (formats.empty() || frame.isNull())
        return found;
    const QRect window = windowInPicture(frame.size(), rectOfInterest);
    if (window.isEmpty())
        return found;
    const QRectF windowFractions(
        double(window.x()) / frame.width(), double(window.y()) / frame.height(),
        double(window.width()) / frame.width(), double(window.height()) / frame.height());
    const QImage gray = frame.copy(window).convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    for (const ZXing::Result& result : readSymbols(view, formats)) {
        if (!result.isValid())
            continue;
        const std::string text = result.text();
        // A symbol of bytes that are no text answers no text at all.
        const QString value = result.contentType() == ZXing::ContentType::Binary
                                  ? QString()
                                  : QString::fromUtf8(text.data(), qsizetype(text.size()));
        auto object = classify(result.format(), value, types);
        if (!object)
            continue;
        const auto& p = result.position();
        const int xs[] = {p.topLeft().x, p.topRight().x, p.bottomRight().x, p.bottomLeft().x};
        const int ys[] = {p.topLeft().y, p.topRight().y, p.bottomRight().y, p.bottomLeft().y};
        const auto [x0, x1] = std::minmax_element(std::begin(xs), std::end(xs));
        const auto [y0, y1] = std::minmax_element(std::begin(ys), std::end(ys));
        // A symbol cut by the window's edge has corners estimated beyond it.
        object->bounds =
            QRectF(double(window.x() + *x0) / frame.width(),
                   double(window.y() + *y0) / frame.height(), double(*x1 - *x0) / frame.width(),
                   double(*y1 - *y0) / frame.height())
                .intersected(windowFractions);
        found.append(*object);
    }
    return found;
}

bool reads(MetadataObjectType type) {
    for (const FormatRow& row : kFormats)
        if (row.type == type)
            return decoderIsSafeFor(row.format);
    return false;
}

bool isItf14(const QString& digits) {
    if (digits.size() != 14)
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        const QChar c = digits[i];
        if (c < u'0' || c > u'9')
            return false;
        // Weights 3 and 1 alternate from the first digit.
        sum += (c.unicode() - u'0') * (i % 2 == 0 ? 3 : 1);
    }
    const QChar check = digits[13];
    return check >= u'0' && check <= u'9' && (10 - sum % 10) % 10 == check.unicode() - u'0';
}

bool hasMod43CheckCharacter(const QString& text) {
    if (text.size() < 2)
        return false;
    int sum = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char* at = text[i].unicode() < 128 && text[i].unicode() != 0
                             ? std::strchr(kCode39Characters, char(text[i].unicode()))
                             : nullptr;
        if (!at)
            return false;
        const int value = int(at - kCode39Characters);
        if (i == text.size() - 1)
            return sum % 43 == value;
        sum += value;
    }
    return false;
}

} // namespace zorv::BarcodeDecoder
