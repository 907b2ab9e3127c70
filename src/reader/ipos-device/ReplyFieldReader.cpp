/*
 * Walks through reply data with a moving position: field reads a length byte and takes that many
 * bytes, and the text variants format what it returns. Fields must therefore be read in the order
 * they were sent.
 */
#include "reader/ipos-device/ReplyFieldReader.h"

#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

quint8 ReplyFieldReader::byte(int index) const {
    return index >= 0 && index < data_.size() ? quint8(data_[index]) : 0;
}

QByteArray ReplyFieldReader::bytes(int offset, int count) const {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(byte(offset + i)));
    return out;
}

QByteArray ReplyFieldReader::take(int count) {
    const QByteArray out = bytes(position_, count);
    position_ += count;
    return out;
}

QByteArray ReplyFieldReader::field() {
    // With 03 at position 5, bytes 6 to 8 are returned and the position becomes 9.
    const int length = byte(position_);
    ++position_;
    return take(length);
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
    // An empty field has empty hex text and so gives "true".
    return hexField() == QLatin1String("00") ? QStringLiteral("false") : QStringLiteral("true");
}

} // namespace zorv::ipos
