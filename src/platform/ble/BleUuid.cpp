/*
 * Parses, normalises and prints GATT UUIDs. Text and 16-bit values end in fromBytes(), which
 * settles the stored form, and full() widens a short form again for comparison.
 */
#include "platform/ble/BleUuid.h"

#include <QRegularExpression>

namespace zorv {

namespace {
// 0000xxxx-0000-1000-8000-00805F9B34FB
const QByteArray& baseTail() {
    static const QByteArray tail = QByteArray::fromHex("00001000800000805F9B34FB");
    return tail;
}
} // namespace

BleUuid BleUuid::fromString(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    static const QRegularExpression shortForm(QStringLiteral("^[0-9A-Fa-f]{4}$"));
    static const QRegularExpression longForm(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (shortForm.match(t).hasMatch())
        return fromBytes(QByteArray::fromHex(t.toLatin1()));
    // Without its dashes the text is 32 hex digits, which decode to the 16 bytes fromBytes()
    // accepts.
    if (longForm.match(t).hasMatch())
        return fromBytes(QByteArray::fromHex(t.remove(QLatin1Char('-')).toLatin1()));
    return {};
}

BleUuid BleUuid::fromShort(quint16 value) {
    QByteArray b(2, 0);
    b[0] = char(value >> 8);
    b[1] = char(value & 0xFF);
    return fromBytes(b);
}

BleUuid BleUuid::fromBytes(const QByteArray& bytes) {
    BleUuid u;
    // For 0000180A on the base, bytes 2 and 3 are kept as 18 0A. 0001180A has a non-zero upper
    // half and stays at 16 bytes. Other sizes leave the result null.
    if (bytes.size() == 2) {
        u.bytes_ = bytes;
    } else if (bytes.size() == 16) {
        // A full UUID on the base keeps its short form, as the platform does.
        if (bytes.left(2) == QByteArray(2, 0) && bytes.mid(4) == baseTail())
            u.bytes_ = bytes.mid(2, 2);
        else
            u.bytes_ = bytes;
    }
    return u;
}

QByteArray BleUuid::full() const {
    if (bytes_.size() == 2)
        return QByteArray(2, 0) + bytes_ + baseTail();
    return bytes_;
}

QString BleUuid::toString() const {
    const QString hex = QString::fromLatin1(bytes_.toHex()).toUpper();
    if (bytes_.size() != 16)
        return hex;
    // The 32 digits are cut into groups of 8, 4, 4, 4 and 12.
    return hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
           hex.mid(20);
}

} // namespace zorv
