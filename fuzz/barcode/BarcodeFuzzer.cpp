// Pictures and code texts as the camera code scanner reads them. Input: two
// bytes of symbology flags (scanner order), a window selector, a width byte
// (width 8 + 2n), then grey pixels row by row. Every code found is of an
// asked-for symbology and lies in the window; a code reported as the plain
// symbology of a pair carries no check character of the specific one when
// that one was asked for, and one reported as the specific one does. The
// symbology names and the enabling setting read back what they were given.
// The text after the four header bytes, and the text of every code found,
// is also a scanned code as the wallet payment and the member-code accrual
// send it: it fills its own value of the request body and nothing else.
#include "gateway/BrCommunicator.h"
#include "gateway/requests/PrMileAccrual.h"
#include "gateway/requests/PrMultiCodePayment.h"
#include "platform/capture/BarcodeDecoder.h"
#include "platform/foundation/Log.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "transaction/PcTransactionObj.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <cstdlib>

using namespace zorv;

namespace {

constexpr int kMaxHeight = 512;

QRectF windowOfInterest(quint8 selector) {
    if (selector < 128)
        return QRectF(0, 0, 1, 1);
    // A sensor window, a quarter turn from the picture.
    const double inset = (selector & 0x3F) / 256.0;
    return QRectF(inset, inset / 2, 1 - 2 * inset, 1 - inset);
}

bool within(const QRectF& inner, const QRectF& outer) {
    constexpr double slack = 1e-9;
    return inner.left() >= outer.left() - slack && inner.top() >= outer.top() - slack &&
           inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
}

void checkFound(const QList<MetadataObject>& found, const QList<MetadataObjectType>& asked,
                const QRectF& window) {
    using T = MetadataObjectType;
    for (const MetadataObject& code : found) {
        if (!asked.contains(code.type))
            std::abort(); // a symbology nobody asked for
        if (!within(code.bounds, window))
            std::abort(); // found outside the window
        const QString text = code.stringValue.value_or(QString());
        if (code.type == T::ITF14Code && !BarcodeDecoder::isItf14(text))
            std::abort();
        if (code.type == T::Interleaved2of5Code && asked.contains(T::ITF14Code) &&
            BarcodeDecoder::isItf14(text))
            std::abort();
        if (code.type == T::Code39Code && asked.contains(T::Code39Mod43Code) &&
            BarcodeDecoder::hasMod43CheckCharacter(text))
            std::abort();
    }
}

void checkNames(const QString& text) {
    if (const auto type = BarcodeTypes::fromRawValue(text))
        if (BarcodeTypes::rawValue(*type) != text)
            std::abort();
}

// The setting enables exactly the cases set to true, in case order; one
// value that is no Boolean and it enables none.
void checkSetting(quint16 flags, bool spoilt) {
    QVariantMap setting;
    QList<BarcodeType> expected;
    for (const BarcodeType type : BarcodeTypes::allCases()) {
        const bool on = flags & (1u << int(type));
        setting.insert(BarcodeTypes::rawValue(type), on);
        if (on)
            expected.append(type);
    }
    if (spoilt)
        setting.insert(QStringLiteral("QR"), QStringLiteral("true"));
    if (BarcodeTypes::typesEnabledBy(setting) != (spoilt ? QList<BarcodeType>() : expected))
        std::abort();
}

// The requests that carry a scanned code, made as the scenes make them.
struct CodeRequest {
    const char* key; // where the code goes
    TransactionCommandType command;
    QJsonObject (*parameters)(const QString& code);
};

const CodeRequest kCodeRequests[] = {
    {"identityCode", TransactionCommandType::MultiCodePayment,
     [](const QString& code) {
         PrMultiCodePayment request;
         request.amount = 1200;
         request.orderDescription = QStringLiteral("goods");
         request.identityCode = code;
         return request.body(QStringLiteral("REF"));
     }},
    {"codeData", TransactionCommandType::MileAccural,
     [](const QString& code) {
         return PcTransactionObj::mileAccrualByQr(QStringLiteral("REF"), 1200,
                                                  QStringLiteral("goods"), code)
             ->myparameters();
     }},
};

QByteArray wire(const CodeRequest& request, const QString& code) {
    BrCommunicator communicator;
    communicator.parameters = request.parameters(code);
    communicator.addTxnParameters(request.command);
    return BrCommunicator::jsonBody(communicator.parameters);
}

// The body sent for `code` is the one sent for an empty code with the code,
// escaped, in its value's place: every quote in it escaped, no control byte
// bare, valid UTF-8, and read back it is the code.
void checkWire(const CodeRequest& request, const QString& code) {
    const QByteArray blank = wire(request, QString());
    const QByteArray slot = '"' + QByteArray(request.key) + "\":\"";
    const qsizetype start = blank.indexOf(slot) + slot.size();
    if (start < slot.size() || blank.indexOf(slot, start) >= 0)
        std::abort(); // the harness itself is wrong
    const QByteArray sent = wire(request, code);
    const qsizetype end = sent.size() - (blank.size() - start);
    if (end < start || !sent.startsWith(blank.left(start)) || !sent.endsWith(blank.mid(start)))
        std::abort(); // the code changed the body outside its value
    const QByteArray value = sent.mid(start, end - start);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const uchar c = uchar(value[i]);
        if (c < 0x20 || c == '"')
            std::abort(); // the value could end, or break, before its closing quote
        if (c == '\\' && ++i == value.size())
            std::abort(); // the closing quote itself escaped
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(value));
    if (utf8.hasError())
        std::abort();
    const QJsonDocument back = QJsonDocument::fromJson("[\"" + value + "\"]");
    if (!back.isArray() || back.array().at(0).toString() != code)
        std::abort();
}

void checkScannedCode(const QString& code) {
    for (const CodeRequest& request : kCodeRequests)
        checkWire(request, code);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const quint16 flags = quint16(data[0] | (data[1] << 8));
    QList<MetadataObjectType> asked;
    for (const BarcodeType type : BarcodeTypes::allCases())
        if (flags & (1u << int(type)))
            asked.append(BarcodeTypes::metadataObjectType(type));
    const QRectF sensorWindow = windowOfInterest(data[2]);
    const int width = 8 + 2 * data[3];
    const int height = std::min<int>(int((size - 4) / size_t(width)), kMaxHeight);

    checkNames(QString::fromUtf8(reinterpret_cast<const char*>(data + 4),
                                 qsizetype(std::min<size_t>(size - 4, 24))));
    checkSetting(flags, data[2] & 1);
    checkScannedCode(
        QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4)));
    if (height == 0)
        return 0;

    QImage picture(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), data + 4 + size_t(y) * size_t(width), size_t(width));
    const QRect window = BarcodeDecoder::windowInPicture(picture.size(), sensorWindow);
    const QRectF windowFractions(double(window.x()) / width, double(window.y()) / height,
                                 double(window.width()) / width, double(window.height()) / height);
    const QList<MetadataObject> found = BarcodeDecoder::decode(picture, sensorWindow, asked);
    checkFound(found, asked, windowFractions);
    for (const MetadataObject& code : found)
        if (code.stringValue) {
            checkNames(*code.stringValue);
            checkScannedCode(*code.stringValue);
        }
    return 0;
}
