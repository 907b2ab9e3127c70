/*
 * Converts between the byte arrays of the wire format and the text and numbers used by callers.
 * Numbers are big-endian and hex output is upper case. Hex input has two readers:
 * HexStringToByteArray accepts anything and substitutes bad digits, while hexToBytesStrict returns
 * none for malformed text, and the currency helpers build on the strict one.
 */
#include "reader/ipos-device/UtilPrefix.h"

#include <QRegularExpression>
#include <QStringEncoder>

namespace zorv::ipos {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QString UtilPrefix::byteArray2Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray UtilPrefix::HexStringToByteArray(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() / 2);
    // A bad high digit makes the byte 0, a bad low digit leaves the high digit's value alone, and
    // an odd last character is dropped: "12G43X5" gives 12 00 03.
    for (qsizetype i = 0; i + 1 < utf8.size(); i += 2) {
        const int high = hexDigit(utf8[i]);
        const int low = hexDigit(utf8[i + 1]);
        if (high < 0)
            out.append('\0');
        else if (low < 0)
            out.append(char(high));
        else
            out.append(char(high * 16 + low));
    }
    return out;
}

std::optional<QByteArray> UtilPrefix::hexToBytesStrict(const QString& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const QChar a = text[i];
        const QChar b = text[i + 1];
        // Tested before narrowing to char: U+0130 would otherwise lose its upper byte and pass as
        // the digit 0.
        if (a.unicode() > 0x7F || b.unicode() > 0x7F)
            return std::nullopt;
        const int high = hexDigit(char(a.unicode()));
        const int low = hexDigit(char(b.unicode()));
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
    }
    return out;
}

QByteArray UtilPrefix::IntToHex(qint64 value) {
    // Higher bits are dropped, so 0x12345 gives 23 45; be32 in SaveCustomParam.cpp relies on this.
    const quint16 v = quint16(value & 0xFFFF);
    QByteArray out;
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
    return out;
}

QByteArray UtilPrefix::IntToHexOne(qint64 value) {
    return QByteArray(1, char(value & 0xFF));
}

qint32 UtilPrefix::byteArrayToInt(const QByteArray& bytes) {
    // Unsigned arithmetic lets the top bit through: FF FF FF FE gives -2. With more than four
    // bytes only the last four count, and an empty array gives 0.
    quint32 v = 0;
    for (char b : bytes)
        v = (v << 8) | quint8(b);
    return qint32(v);
}

QString UtilPrefix::asciiFormatString(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

QByteArray UtilPrefix::stringFormatTAscii(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF));
    return out;
}

bool UtilPrefix::isPureInt(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    return pattern.match(text).hasMatch();
}

std::optional<QByteArray> UtilPrefix::currencyBytes(const QString& code) {
    if (code.size() != 3 && code.size() != 4)
        return std::nullopt;
    // A three-digit code gets a leading zero to fill two bytes: "156" becomes 01 56.
    return hexToBytesStrict(code.size() == 3 ? QLatin1Char('0') + code : code);
}

std::optional<QByteArray> UtilPrefix::tradeCurrencyBytes(const QString& code) {
    // Only empty text selects the default; a malformed code still gives none.
    return code.isEmpty() ? std::optional(QByteArray::fromHex("0156")) : currencyBytes(code);
}

QString UtilPrefix::gbString(const QString& text) {
    QStringEncoder encoder("GB18030");
    // GB18030 support depends on how Qt was built; without it the result is an empty string.
    if (!encoder.isValid())
        return {};
    const QByteArray bytes = encoder.encode(text);
    return byteArray2Hex(bytes);
}

} // namespace zorv::ipos
