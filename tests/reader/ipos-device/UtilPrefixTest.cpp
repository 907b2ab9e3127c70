/*
 * Checks the conversions between numbers, text and bytes against fixed values. Two hex readers are
 * set side by side: the lenient one keeps what it can of bad text, the strict one returns nothing.
 */
#include "reader/ipos-device/UtilPrefix.h"
#include "DeviceBytes.h"

#include <gtest/gtest.h>

using namespace devicetest;

using zorv::ipos::UtilPrefix;

TEST(UtilPrefix, HexTextBothWays) {
    EXPECT_EQ(UtilPrefix::byteArray2Hex(hex("0AFF")), "0AFF");
    EXPECT_EQ(UtilPrefix::byteArray2Hex({}), "");

    struct Case {
        const char* text;
        QByteArray bytes;
    };
    const Case lenient[] = {
        {"0aFf1", hex("0AFF")}, // the odd last character is ignored
        {"", {}},
        {"1G", hex("01")}, // a pair's leading hex digits count
        {"G1", hex("00")},
    };
    for (const Case& c : lenient)
        EXPECT_EQ(UtilPrefix::HexStringToByteArray(c.text), c.bytes) << c.text;
}

TEST(UtilPrefix, StrictHexRefusesWhatTheLenientFormGuesses) {
    EXPECT_EQ(UtilPrefix::hexToBytesStrict("0aFf"), hex("0AFF"));
    EXPECT_EQ(UtilPrefix::hexToBytesStrict(""), QByteArray());
    // Each text fails for its own reason: odd length, a non-hex character in either place, a
    // space, a prefix, a non-ASCII letter.
    for (const char* bad : {"0aFf1", "1G", "G1", " 01", "0x01", "é1"})
        EXPECT_FALSE(UtilPrefix::hexToBytesStrict(QString::fromUtf8(bad))) << bad;
}

TEST(UtilPrefix, IntegersToBytesAndBack) {
    // Two bytes, high byte first. 70000 is 0x11170, so the leading 1 is lost and 1170 remains.
    EXPECT_EQ(UtilPrefix::IntToHex(300), hex("012C"));
    EXPECT_EQ(UtilPrefix::IntToHex(70000), hex("1170"));
    EXPECT_EQ(UtilPrefix::IntToHex(-1), hex("FFFF"));
    EXPECT_EQ(UtilPrefix::IntToHexOne(300), hex("2C"));
    // Five bytes go in and the last four make the result; the leading 01 drops out.
    EXPECT_EQ(UtilPrefix::byteArrayToInt(hex("0102030405")), 0x02030405);
    EXPECT_EQ(UtilPrefix::byteArrayToInt(hex("FFFFFFFF")), -1);
    EXPECT_EQ(UtilPrefix::byteArrayToInt({}), 0);
}

TEST(UtilPrefix, Texts) {
    EXPECT_EQ(UtilPrefix::stringFormatTAscii("100"), hex("313030"));
    EXPECT_EQ(UtilPrefix::asciiFormatString(hex("5A56")), "ZV");
    EXPECT_EQ(UtilPrefix::gbString("AB"), "4142");
    EXPECT_EQ(UtilPrefix::gbString(QString::fromUtf8("中")), "D6D0");
    for (const char* yes : {"123", "-5", "+7"})
        EXPECT_TRUE(UtilPrefix::isPureInt(yes)) << yes;
    for (const char* no : {"12a", "1.5", "", "-", " 1"})
        EXPECT_FALSE(UtilPrefix::isPureInt(no)) << no;
}
