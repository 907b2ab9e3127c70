#pragma once

#include <QString>

namespace zorv::ipos {

// Builds the hexadecimal payload of a key, MAC or firmware operation field by
// field. A field that does not fit its length byte, or text that is not
// well-formed hex, spoils the whole payload: it is refused, never sent
// shifted, cut or read loosely.
class KeyPayload {
public:
    // Hex text copied as it stands.
    KeyPayload& hex(const QString& text);
    // One length byte.
    KeyPayload& L(qint64 n);
    // Two length bytes, big-endian.
    KeyPayload& W(qint64 n);
    // A one-byte index written as "0" and one decimal digit.
    KeyPayload& I(qint64 k);
    // L(byte count of `text`) followed by `text`.
    KeyPayload& lengthAndHex(const QString& text);

    bool ok() const { return ok_; }
    const QString& text() const { return text_; }

    static bool isHex(const QString& text);
    // Byte count of a hex text.
    static qint64 bytesOf(const QString& text) { return text.size() / 2; }

private:
    KeyPayload& fixed(qint64 n, qint64 max, int digits);

    QString text_;
    bool ok_ = true;
};

} // namespace zorv::ipos
