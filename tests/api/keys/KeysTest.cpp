/*
 * Pins down the texts and checks a merchant's code depends on: the raw names of request and
 * response keys, the raw values of the parameter errors, and the verdicts on parameter text. The
 * text checks share one table, where a row shows how they differ for the same input. Width and
 * digits follow Unicode, which is why full-width, Arabic-Indic and kana texts stand beside plain
 * ASCII.
 */
#include "zorv/RequestParameterError.h"
#include "zorv/ZorvParameters.h"
#include "zorv/ZorvParams.h"

#include <gtest/gtest.h>

using namespace zorv;

TEST(Keys, TextsEqualNamesExceptOrderId) {
    EXPECT_EQ(ZorvRequestParam::orderId().rawValue(), "orderID");
    EXPECT_EQ(ZorvResponseParam::orderId().rawValue(), "orderID");
    // The sizes are exact, so adding or removing a key means changing them here.
    EXPECT_EQ(ZorvRequestParam::all().size(), 32u);
    EXPECT_EQ(ZorvResponseParam::all().size(), 71u);
    EXPECT_EQ(ZorvRequestParam::btConnectTimeout().rawValue(), "btConnectTimeout");
    EXPECT_EQ(ZorvResponseParam::lastUseDate().rawValue(), "lastUseDate");
}

TEST(Keys, CopyIsTheSameKeyAndFindsTheEntry) {
    const ZorvRequestParam copy = ZorvRequestParam::email();
    // Addresses are compared, not texts: a copy refers to the one stored name.
    EXPECT_EQ(&copy.rawValue(), &ZorvRequestParam::email().rawValue());
    ZorvRequestDictionary dict;
    dict.insert(copy, QStringLiteral("a@b.c"));
    EXPECT_EQ(dict.value(ZorvRequestParam::email()), "a@b.c");
    EXPECT_FALSE(dict.contains(ZorvRequestParam::mailType()));
    // Absent and empty stay apart.
    dict.insert(ZorvRequestParam::mailType(), QString());
    EXPECT_TRUE(dict.contains(ZorvRequestParam::mailType()));
}

TEST(ParameterErrorType, RawTextsAreExactAndLowerCase) {
    EXPECT_EQ(ParameterErrorTypes::fromRawValue(""), ParameterErrorType::NoError);
    EXPECT_EQ(ParameterErrorTypes::fromRawValue("required"), ParameterErrorType::Required);
    EXPECT_EQ(ParameterErrorTypes::fromRawValue("invalid"), ParameterErrorType::Invalid);
    // A wrong case or a trailing space gives no value at all, not NoError, which is what the empty
    // text stands for.
    EXPECT_FALSE(ParameterErrorTypes::fromRawValue("Required"));
    EXPECT_FALSE(ParameterErrorTypes::fromRawValue("invalid "));
    EXPECT_EQ(ParameterErrorTypes::rawValue(ParameterErrorType::Required), "required");
}

// isHalfWidthNumber has no column because it is expected to be numeric && halfWidth: "12345"
// passes, while full-width digits are numeric but not half-width and fail.
struct ValidatorCase {
    const char* text;
    bool numeric;
    bool halfWidth;
    bool alphanumeric;
    bool password;
};

// Each text once, with what every check makes of it.
const ValidatorCase kValidatorCases[] = {
    {"", false, true, true, false},
    {"12345", true, true, true, false},
    {"１２３", true, false, false, false}, // full-width digits
    {"١٢٣", true, true, false, false},     // Arabic-Indic digits: digits, no full-width form
    {"12a", false, true, true, false},
    {"-12", false, true, false, false},
    {"12 ", false, true, false, false},
    {"aB1", false, true, true, true},
    {"abc1", false, true, true, false}, // no upper-case letter
    {"aBc", false, true, true, false},  // no digit
    {"AB1", false, true, true, false},  // no lower-case letter
    {"1Ba", false, true, true, true},   // the order of the three kinds is free
    {"Zz9Zz9Zz9Zz9Zz9Zz9Zz9Zz9Zz9Zz9Zz9Zz9Zz9", false, true, true, true}, // no length bound
    {"aB1!", false, true, false, false},
    {"ＡＢＣ", false, false, false, false},      // full-width Latin
    {"ｱｲｳ", false, true, false, false},          // half-width katakana
    {"アイウ", false, false, false, false},      // full-width katakana
    {"漢字ひらがな", false, true, false, false}, // no half-width form
    {"a\nB1", false, true, false, false},
    {"\u3000", false, false, false, false}, // ideographic space
};

TEST(ZorvParameters, ChecksFollowUnicodeRules) {
    for (const auto& c : kValidatorCases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ZorvParameters::isNumeric(text), c.numeric);
        EXPECT_EQ(ZorvParameters::isHalfWidth(text), c.halfWidth);
        EXPECT_EQ(ZorvParameters::isAlphanumeric(text), c.alphanumeric);
        EXPECT_EQ(ZorvParameters::isPasswordFormat(text), c.password);
        EXPECT_EQ(ZorvParameters::isHalfWidthNumber(text), c.numeric && c.halfWidth);
    }
}

// Exactly six pass: five and seven fail. The last text has six characters too, but its first
// letter is full-width.
TEST(ZorvParameters, SixAlphanumericCountsCharacters) {
    EXPECT_TRUE(ZorvParameters::isSixAlphanumeric("a1B2c3"));
    EXPECT_FALSE(ZorvParameters::isSixAlphanumeric("a1B2c"));
    EXPECT_FALSE(ZorvParameters::isSixAlphanumeric("a1B2c3d"));
    EXPECT_FALSE(ZorvParameters::isSixAlphanumeric("ａ1B2c3"));
}

TEST(ZorvParameters, MatchesIsAnchoredAndSurvivesBadPatterns) {
    // The whole text must match: b* takes no letter, then a, the dot takes b, and c ends it.
    EXPECT_TRUE(ZorvParameters::matches("abc", "b*a.c"));
    EXPECT_FALSE(ZorvParameters::matches("xabc", "abc"));
    // A pattern that doesn't compile gives a plain false.
    EXPECT_FALSE(ZorvParameters::matches("abc", "(unclosed"));
    const QString longText(100000, QChar('7'));
    EXPECT_TRUE(ZorvParameters::isHalfWidthNumber(longText));
}
