/*
 * Encodes texts as barcodes with ZXing and paints them into a made-up camera picture. drawCode
 * gets the smallest module matrix from the encoder and enlarges it by a whole factor, so the
 * modules keep equal widths. pictureWithCodes turns each place from fractions into pixels, has
 * drawCode fit the code to it, and centres the result on a white patch. A null image from drawCode
 * is the sign of a refused text, and that place keeps the background.
 */
#include "sim/camera/CodePictures.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <exception>

namespace zorv::sim {

namespace {

// Code39Mod43 shares a writer with Code39, and ITF14 with Interleaved2of5. The text goes to the
// encoder unchanged either way.
ZXing::BarcodeFormat writerFormat(MetadataObjectType type) {
    using F = ZXing::BarcodeFormat;
    switch (type) {
    case MetadataObjectType::UPCECode:
        return F::UPCE;
    case MetadataObjectType::Code39Code:
    case MetadataObjectType::Code39Mod43Code:
        return F::Code39;
    case MetadataObjectType::EAN13Code:
        return F::EAN13;
    case MetadataObjectType::EAN8Code:
        return F::EAN8;
    case MetadataObjectType::Code93Code:
        return F::Code93;
    case MetadataObjectType::Code128Code:
        return F::Code128;
    case MetadataObjectType::PDF417Code:
        return F::PDF417;
    case MetadataObjectType::QRCode:
        return F::QRCode;
    case MetadataObjectType::AztecCode:
        return F::Aztec;
    case MetadataObjectType::Interleaved2of5Code:
    case MetadataObjectType::ITF14Code:
        return F::ITF;
    case MetadataObjectType::DataMatrixCode:
        return F::DataMatrix;
    }
    return F::QRCode;
}

bool isMatrix(MetadataObjectType type) {
    return type == MetadataObjectType::QRCode || type == MetadataObjectType::AztecCode ||
           type == MetadataObjectType::DataMatrixCode;
}

} // namespace

QImage drawCode(MetadataObjectType type, const QString& text, const QSize& size) {
    ZXing::BitMatrix matrix;
    try {
        // Linear codes are encoded at their narrowest and scaled up whole.
        ZXing::MultiFormatWriter writer(writerFormat(type));
        // The margin counts modules, not pixels, so the quiet zone grows with the scale.
        writer.setMargin(isMatrix(type) ? 2 : 10);
        matrix = writer.encode(text.toStdString(), 0, 0);
    } catch (const std::exception&) {
        return {};
    }
    const int cols = matrix.width();
    const int rows = matrix.height();
    if (cols <= 0 || rows <= 0)
        return {};
    // Whole pixels per module. A 29x29 matrix in 200x120 gets min(6, 4) = 4, so 116 pixels square.
    // A one-row code is limited by its width alone, as its bars can be stretched to any height.
    const int scale =
        std::max(1, std::min(size.width() / cols,
                             isMatrix(type) || rows > 1 ? size.height() / rows : size.width()));
    const int height = rows > 1 ? rows * scale : std::max(scale, size.height());
    QImage code(cols * scale, height, QImage::Format_Grayscale8);
    code.fill(Qt::white);
    QPainter painter(&code);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (matrix.get(c, r))
                painter.fillRect(c * scale, rows > 1 ? r * scale : 0, scale,
                                 rows > 1 ? scale : height, Qt::black);
    return code;
}

QImage pictureWithCodes(const QSize& size, const QList<PlacedCode>& codes) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0xD8, 0xDC, 0xE0));
    QPainter painter(&picture);
    for (const PlacedCode& placed : codes) {
        const QRect place(
            int(placed.where.x() * size.width()), int(placed.where.y() * size.height()),
            int(placed.where.width() * size.width()), int(placed.where.height() * size.height()));
        const QImage code = drawCode(placed.type, placed.text, place.size());
        // Skipped before the white patch is painted, so a refused text leaves no blank label
        // behind.
        if (code.isNull())
            continue;
        // A code 116 wide in a place 200 wide starts 42 pixels in.
        const QPoint at(place.x() + (place.width() - code.width()) / 2,
                        place.y() + (place.height() - code.height()) / 2);
        painter.fillRect(place, Qt::white);
        painter.drawImage(at, code);
    }
    return picture;
}

} // namespace zorv::sim
