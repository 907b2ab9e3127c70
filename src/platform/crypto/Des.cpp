#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/crypto/Des.h"

#include <openssl/crypto.h>
#include <openssl/des.h>

#include <cstring>

namespace zorv {

// The low-level DES calls are used because OpenSSL 3 refuses DES through its
// EVP interface unless the legacy provider is loaded.
std::optional<QByteArray> desEncryptBlock(const QByteArray& key, const QByteArray& block) {
    if (key.size() != 8 || block.size() != 8)
        return std::nullopt;
    DES_cblock keyBlock;
    std::memcpy(keyBlock, key.constData(), 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&keyBlock, &schedule);
    DES_cblock in;
    DES_cblock out;
    std::memcpy(in, block.constData(), 8);
    DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
    QByteArray result(reinterpret_cast<const char*>(out), 8);
    OPENSSL_cleanse(&schedule, sizeof schedule);
    OPENSSL_cleanse(keyBlock, sizeof keyBlock);
    return result;
}

} // namespace zorv
