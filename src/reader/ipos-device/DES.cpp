/*
 * Encrypts one 8-byte block with the platform's DES, dropping extra bytes and refusing short
 * input; decryption always gives none.
 */
#include "reader/ipos-device/DES.h"

#include "platform/crypto/Des.h"

namespace zorv::ipos {

std::optional<QByteArray> DES::encrypt(const QByteArray& key, const QByteArray& block) {
    if (key.size() < 8 || block.size() < 8)
        return std::nullopt;
    return desEncryptBlock(key.left(8), block.left(8));
}

std::optional<QByteArray> DES::decrypt(const QByteArray&, const QByteArray&) {
    return std::nullopt;
}

} // namespace zorv::ipos
