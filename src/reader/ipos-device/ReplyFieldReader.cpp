#include "reader/ipos-device/ReplyFieldReader.h"

#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

QByteArray ReplyFieldReader::field() {
    const int length = reply_.getByte(position_);
    const QByteArray bytes = reply_.getBytes(position_ + 1, length);
    position_ += 1 + length;
    return bytes;
}

QString ReplyFieldReader::hexField() {
    return UtilPrefix::byteArray2Hex(field());
}

QString ReplyFieldReader::asciiField() {
    // A short reply pads with zero bytes; they are no part of the text.
    QByteArray bytes = field();
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return UtilPrefix::asciiFormatString(bytes);
}

QString ReplyFieldReader::flagField() {
    return hexField() == QLatin1String("00") ? QStringLiteral("false") : QStringLiteral("true");
}

} // namespace zorv::ipos
