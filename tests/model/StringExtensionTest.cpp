/*
 * Pins down text helpers for amounts, character positions, digests, word tests and date formats,
 * and the reading of a device model from a raw byte field. The tests are independent of one
 * another and mostly compare fixed inputs with fixed outputs, with the edge cases placed beside
 * the ordinary ones.
 */
#include "model/StringExtension.h"
#include "model/UIDevice.h"

#include <gtest/gtest.h>

using namespace zorv;
namespace S = zorv::StringExtension;

// The first character may be a sign or currency mark and must not take part in the grouping:
// "-123" stays as it is and does not become "-,123".
TEST(StringExtension, AmountFormatted) {
    const std::pair<QString, QString> cases[] = {
        {"1234567", "1,234,567"},
        {"1000", "1,000"},
        {"123", "123"},
        {"12", "12"},
        {"", ""},
        {"-1234", "-1,234"},
        {"-123", "-123"},
        {"-12", "-12"},
        {"¥100000", "¥100,000"},
        {"¥-5000", "¥-5,000"},
        // A sign made of two UTF-16 units still counts as one character.
        {"😀1234", "😀1,234"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(S::amountFormatted(in), out) << in.toStdString();
}

TEST(StringExtension, CharacterPositionsCountWhatAReaderSees) {
    const QString accented = QStringLiteral("e\u0301a"); // é as e + combining accent
    EXPECT_EQ(S::characterCount(accented), 2);
    EXPECT_EQ(S::firstCharacter(accented), QStringLiteral("e\u0301"));
    EXPECT_EQ(S::lastCharacter(QStringLiteral("/qlrt/App")), "p");
    EXPECT_EQ(S::firstCharacter(""), "");
    EXPECT_EQ(S::lastCharacter(""), "");
    EXPECT_EQ(S::substring("6212345678", 0, 2), "62");
    EXPECT_EQ(S::substringInClosedRange("abc", 0, 0), "a");
    EXPECT_EQ(S::substringInClosedRange("abc", 1, 2), "bc");
    EXPECT_EQ(unicodeScalarCodePoint("A"), 65u);
    // A character made of several code points yields its first one, here 101 for the plain "e".
    EXPECT_EQ(unicodeScalarCodePoint(QStringLiteral("e\u0301")), 101u);
}

TEST(StringExtension, Digests) {
    EXPECT_EQ(S::sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(S::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(S::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(S::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(StringExtension, WordTests) {
    EXPECT_EQ(S::capitalizedFirst("inquiry"), "Inquiry");
    EXPECT_EQ(S::capitalizedFirst("changePassword"), "ChangePassword");
    EXPECT_EQ(S::capitalizedFirst(""), "");

    for (const char* yes : {"0", "-5", "+7", "9223372036854775807", "-9223372036854775808"})
        EXPECT_TRUE(S::isInteger(yes)) << yes;
    // The accepted range is that of a signed 64-bit integer, so the value one above the maximum
    // fails. Surrounding spaces and the full-width digit are refused too.
    for (const char* no : {"", "+", "-", "1.5", " 1", "1 ", "9223372036854775808", "1e3", "１"})
        EXPECT_FALSE(S::isInteger(QString::fromUtf8(no))) << no;

    EXPECT_EQ(S::digitsOnly("¥1,234-"), "1234");
    EXPECT_EQ(S::digitsOnly(""), "");

    for (const char* yes : {"TRUE", "True", "true", "YES", "Yes", "yes", "1"})
        EXPECT_TRUE(S::boolValue(yes)) << yes;
    // Only the listed spellings count as true. Case is not folded, hence "yES" is false.
    for (const char* no : {"yES", "FALSE", "0", "no", "", " true"})
        EXPECT_FALSE(S::boolValue(no)) << no;

    EXPECT_EQ(StringDrawingOptions::combine(1, 2), 3u);
    // Options combine as bits, not as a sum: 3 already contains 1, so the result stays 3.
    EXPECT_EQ(StringDrawingOptions::combine(3, 1), 3u);
}

TEST(StringExtension, DateConversion) {
    EXPECT_EQ(S::convertDateFormat("20240105", "yyyyMMdd", "yyyy/MM/dd").value_or("none"),
              "2024/01/05");
    EXPECT_FALSE(S::convertDateFormat("2024-01-05", "yyyyMMdd", "yyyy/MM/dd"));
    // Month 13 fits the pattern's length but is no date, so the result is empty.
    EXPECT_FALSE(S::toDate("20241305", "yyyyMMdd"));
}

TEST(UIDevice, ModelIdentifierSkipsZeroBytes) {
    char field[256] = {};
    std::memcpy(field, "x86_64", 6);
    EXPECT_EQ(UIDevice::modelIdentifierFromMachineField(field, 256), "x86_64");
    char zero[256] = {};
    EXPECT_EQ(UIDevice::modelIdentifierFromMachineField(zero, 256), "");
    zero[3] = 'a';
    zero[10] = 'b';
    // Zero bytes are skipped and do not end the text, so letters at offsets 3 and 10 join to "ab".
    EXPECT_EQ(UIDevice::modelIdentifierFromMachineField(zero, 256), "ab");
    EXPECT_FALSE(UIDevice::modelIdentifier().isEmpty());
}
