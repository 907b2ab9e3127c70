/*
 * Checks single-block DES encryption against fixed answers, then by flipping single bits, then
 * with arguments of the wrong size. Keys and blocks are written as hex text and decoded before
 * each call, and the result is an optional that is empty when a length is refused.
 */
#include "platform/crypto/Des.h"

#include <gtest/gtest.h>

using zorv::desEncryptBlock;

namespace {
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

TEST(Des, KnownAnswers) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    };
    for (const Case& c : cases) {
        const auto out = desEncryptBlock(hex(c.key), hex(c.plain));
        // Stops the test here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(out.has_value()) << c.key;
        EXPECT_EQ(out->toHex().toUpper(), QByteArray(c.cipher)) << c.key;
    }
}

TEST(Des, EveryFlippedKeyOrInputBitChangesTheBlock) {
    const QByteArray key = hex("0123456789ABCDEF");
    const QByteArray plain = hex("4E6F772069732074");
    const QByteArray good = *desEncryptBlock(key, plain);
    for (int bit = 0; bit < 64; ++bit) {
        QByteArray p = plain;
        // Bit 10, for example, is in byte 10 / 8 = 1 under the mask 1 << 2, so 0x04 of that byte
        // flips.
        p[bit / 8] = char(p[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_NE(*desEncryptBlock(key, p), good) << "input bit " << bit;
        // The low bit of each key byte is parity and takes no part in DES.
        if (bit % 8 == 0)
            continue;
        QByteArray k = key;
        k[bit / 8] = char(k[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_NE(*desEncryptBlock(k, plain), good) << "key bit " << bit;
    }
}

TEST(Des, RefusesBlocksAndKeysOfOtherLengths) {
    EXPECT_FALSE(desEncryptBlock(QByteArray(7, 0), QByteArray(8, 0)));
    // A longer key is refused rather than cut to its first eight bytes.
    EXPECT_FALSE(desEncryptBlock(QByteArray(16, 0), QByteArray(8, 0)));
    EXPECT_FALSE(desEncryptBlock(QByteArray(8, 0), QByteArray(9, 0)));
    EXPECT_FALSE(desEncryptBlock(QByteArray(8, 0), QByteArray()));
}
