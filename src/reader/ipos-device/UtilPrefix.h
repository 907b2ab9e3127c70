#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zorv::ipos {

// Conversions between the three forms reader data travels in: bytes,
// hexadecimal text and plain text.
class UtilPrefix {
public:
    // Two upper-case hex digits per byte.
    static QString byteArray2Hex(const QByteArray& bytes);
    // Lenient: reads pairs of characters, a pair that is not two hex digits
    // gives the value of its leading hex digits (0 when none), a last odd
    // character is ignored. For values the reader hands back, never for keys.
    static QByteArray HexStringToByteArray(const QString& text);
    // Strict: every character must be a hex digit and the count even; used for
    // keys, MACs and PIN payloads, where a wrong byte must not pass silently.
    static std::optional<QByteArray> hexToBytesStrict(const QString& text);
    // Low 16 bits, big-endian.
    static QByteArray IntToHex(qint64 value);
    // Low 8 bits.
    static QByteArray IntToHexOne(qint64 value);
    // Big-endian into a signed 32-bit integer: only the last 4 bytes count.
    static qint32 byteArrayToInt(const QByteArray& bytes);
    static QString asciiFormatString(const QByteArray& bytes);
    // Low 8 bits of each UTF-16 unit.
    static QByteArray stringFormatTAscii(const QString& text);
    static bool isPureInt(const QString& text);
    // GB 18030 bytes of the text as upper-case hex.
    static QString gbString(const QString& text);
};

} // namespace zorv::ipos
