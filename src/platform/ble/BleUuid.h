#pragma once

#include <QByteArray>
#include <QString>

namespace zorv {

// A GATT UUID as the phone's platform keeps it: 16-bit UUIDs on the Bluetooth
// base stay in their 2-byte form ("180A", "ff00"), others are 16 bytes. Two
// UUIDs are equal when they name the same 128-bit value, whatever the form.
class BleUuid {
public:
    BleUuid() = default;
    // "180A", "0x180A", "ffe0" or "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
    // anything else gives an empty UUID.
    static BleUuid fromString(const QString& text);
    static BleUuid fromShort(quint16 value);
    // 2 or 16 bytes, big-endian; other sizes give an empty UUID.
    static BleUuid fromBytes(const QByteArray& bytes);

    bool isNull() const { return bytes_.isEmpty(); }
    // The platform's bytes: 2 for a UUID on the base, else 16.
    const QByteArray& data() const { return bytes_; }
    QByteArray full() const;
    // Upper-case: "180A", "49535343-FE7D-4AE5-8FA9-9FAFD205E455".
    QString toString() const;

    bool operator==(const BleUuid& other) const { return full() == other.full(); }
    bool operator!=(const BleUuid& other) const { return !(*this == other); }

private:
    QByteArray bytes_;
};

} // namespace zorv
