/*
 * Appends checked fields to one hex text, where a bad field adds nothing and clears a flag that
 * later good fields never restore.
 */
#include "reader/ipos/KeyPayload.h"

#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

bool KeyPayload::isHex(const QString& text) {
    return UtilPrefix::hexToBytesStrict(text).has_value();
}

KeyPayload& KeyPayload::hex(const QString& text) {
    if (!isHex(text))
        ok_ = false;
    else
        text_ += text;
    return *this;
}

KeyPayload& KeyPayload::fixed(qint64 n, qint64 max, int digits) {
    // The range check keeps the width exact: W(300) appends "012C", while L(300) spoils the
    // payload.
    if (n < 0 || n > max)
        ok_ = false;
    else
        text_ += QStringLiteral("%1").arg(n, digits, 16, QLatin1Char('0')).toUpper();
    return *this;
}

KeyPayload& KeyPayload::L(qint64 n) {
    return fixed(n, 0xFF, 2);
}

KeyPayload& KeyPayload::W(qint64 n) {
    return fixed(n, 0xFFFF, 4);
}

KeyPayload& KeyPayload::I(qint64 k) {
    if (k < 0 || k > 9)
        ok_ = false;
    else
        text_ += QLatin1Char('0') + QString::number(k);
    return *this;
}

KeyPayload& KeyPayload::lengthAndHex(const QString& text) {
    // Twenty hex digits get the prefix "0A"; more than 255 bytes spoils the payload.
    return L(bytesOf(text)).hex(text);
}

} // namespace zorv::ipos
