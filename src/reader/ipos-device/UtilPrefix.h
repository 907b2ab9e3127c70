#pragma once

#include <QByteArray>
#include <QMap>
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
    // The two BCD bytes of a numeric currency code, a 3-digit code taking a
    // leading 0 ("392" gives 03 92). None unless it is 3 or 4 hex digits.
    static std::optional<QByteArray> currencyBytes(const QString& code);
    // As currencyBytes, but a trade command given no currency carries 01 56.
    static std::optional<QByteArray> tradeCurrencyBytes(const QString& code);
    // GB 18030 bytes of the text as upper-case hex.
    static QString gbString(const QString& text);

    // Chip data as the reader returns it after an EMV transaction (hex text:
    // a 2-byte length, the TLV chip data, 2 bytes, then a card-data block)
    // turned into a card-data dictionary. Fields keep their hex digits as
    // they stand; a field the text cuts short and every field after it are
    // empty.
    // The MAC-protected block, its sequence number last.
    static QMap<QString, QString> anlysData(const QString& hex);
    // The same block, the sequence number taken from the text's last bytes.
    static QMap<QString, QString> anlysData_lp(const QString& hex);
    // The compact block.
    static QMap<QString, QString> anlysData_hh(const QString& hex);
    // The combined block, or only the chip data when no block follows it.
    static QMap<QString, QString> anlysDataCombined(const QString& hex);
};

} // namespace zorv::ipos
