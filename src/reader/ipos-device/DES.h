#pragma once

#include <QByteArray>
#include <optional>

namespace zorv::ipos {

// Single-block DES for the reader's frame MAC and key checks.
class DES {
public:
    // ECB without padding over the first 8 bytes of `key` and of `block`;
    // none when either is shorter.
    static std::optional<QByteArray> encrypt(const QByteArray& key, const QByteArray& block);
    // The reader never hands the phone anything to decrypt: always none.
    static std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& block);
};

} // namespace zorv::ipos
