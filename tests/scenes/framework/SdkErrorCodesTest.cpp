/*
 * Checks how the scene controller turns SDK, iPos and MP200 failures into a code and a message.
 * The first tests go through the four-digit codes and their string tables; the later ones feed in
 * what a reader reports and compare the resulting pair. The UI language is shared state, so a test
 * that switches it does so through LanguageGuard. The message texts keep the language they were
 * first read in, and later switches do not reach them.
 */
#include "model/PcLanguageManager.h"
#include "platform/foundation/StringTable.h"
#include "scenes/framework/PcSdkSceneController.h"

#include <gtest/gtest.h>

using namespace zorv;
using C = PcSdkSceneController;

namespace {

// Switches the app language for one scope. Guards can be nested, since each restores the language
// it found, also when an ASSERT leaves the test early.
class LanguageGuard {
public:
    // The old language is read in the initialiser list, before the body switches. Read afterwards
    // it would be the new one, and the destructor would restore nothing.
    explicit LanguageGuard(LanguageTypeInApp l)
        : old_(PcLanguageManager::instance().currentLanguage()) {
        PcLanguageManager::instance().setCurrentLanguage(l);
    }
    ~LanguageGuard() { PcLanguageManager::instance().setCurrentLanguage(old_); }

private:
    LanguageTypeInApp old_;
};

} // namespace

TEST(SdkErrorCodes, TheTableHoldsFiftyCodesEachWithAText) {
    int codes = 0;
    for (int n = 1000; n <= 9999; ++n) {
        const QString text = C::errorMessage(QString::number(n));
        if (text.isEmpty())
            continue;
        ++codes;
        // The table keys begin with URL_, so a message starting that way is a key standing in for
        // its text.
        EXPECT_FALSE(text.startsWith("URL_")) << n << " has no text of its own";
    }
    EXPECT_EQ(codes, 50);
    // Four gaps inside the scanned range, then inputs the scan cannot produce: an empty code, five
    // digits that begin with the valid 1006, and letters.
    for (const char* absent : {"1004", "1005", "9003", "9007", "", "10060", "abcd"})
        EXPECT_TRUE(C::errorMessage(absent).isEmpty()) << absent;
}

TEST(SdkErrorCodes, EveryCodeHasEnglishAndJapaneseTexts) {
    for (const char* table : {"languageOptionEn", "languageOptionJa"})
        for (const char* family :
             {"URL_S_Error_1006", "URL_QLRS_Error_2003", "URL_Reader_Error_5004",
              "URL_IPOS_Error_5118", "URL_IPOS_Error_5199", "URL_MP200_Error_5204"})
            EXPECT_TRUE(StringTable::contains(table, family)) << table << " " << family;
    // Finding the key in both tables would not notice the same text copied into each.
    EXPECT_NE(StringTable::lookup("languageOptionEn", "URL_S_Error_1006"),
              StringTable::lookup("languageOptionJa", "URL_S_Error_1006"));
}

TEST(SdkErrorCodes, TextsStayInTheLanguageOfFirstUse) {
    const QString first = C::errorMessage("1006");
    {
        LanguageGuard japanese(LanguageTypeInApp::JAPANESE);
        EXPECT_EQ(C::errorMessage("1006"), first);
    }
    // Japanese was tried above and English is tried here, so at least one switch leaves the
    // language of first use, whichever that was.
    LanguageGuard english(LanguageTypeInApp::ENGLISH);
    EXPECT_EQ(C::errorMessage("1006"), first);
}

TEST(SdkErrorCodes, IPosResultsAndErrorStatesMapToCodes) {
    struct Case {
        // An absent code means no failure was found, which differs from the empty code expected in
        // the last row.
        std::optional<int> result, state;
        std::optional<QString> code;
    };
    // The result is asked first: 12 gives 5113 although state 3 is present. Result 0 gives no code
    // alone, so with state 14 the state decides and the code is 5114.
    const std::vector<Case> cases{
        {0, 14, "5114"}, {12, 3, "5113"},  {1, {}, "5101"},       {11, {}, "5111"},
        {{}, 2, "5112"}, {{}, 18, "5118"}, {{}, 11, "5107"},      {{}, 12, "5107"},
        {{}, 0, "5107"}, {{}, 99, "5107"}, {0, {}, std::nullopt}, {{}, {}, std::nullopt},
        {13, 14, ""}, // outside the table: the empty code, the state is not consulted
    };
    for (const Case& c : cases) {
        std::optional<TransactionResult> r;
        std::optional<ErrorPrefix> s;
        if (c.result)
            r = static_cast<TransactionResult>(*c.result);
        if (c.state)
            s = static_cast<ErrorPrefix>(*c.state);
        const auto found = C::iPosFailureCode(r, s);
        // Must be an ASSERT: the code is dereferenced below. An absent result or state prints as
        // -1.
        ASSERT_EQ(found.has_value(), c.code.has_value())
            << c.result.value_or(-1) << "/" << c.state.value_or(-1);
        if (found) {
            EXPECT_EQ(found->first, *c.code);
        }
    }
    // The message is the table text with the code in place of its "%@".
    const auto fallback = C::iPosTransactionResultCode(12);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->second, StringTable::format(C::errorMessage("5113"), {"5113"}));
    EXPECT_TRUE(fallback->second.contains("5113"));
}

TEST(SdkErrorCodes, Mp200ErrorsAreRecognisedByTextAndReportedInEnglish) {
    // With the UI in Japanese, a message taken from the current language would not match the
    // English texts expected below.
    LanguageGuard japanese(LanguageTypeInApp::JAPANESE);
    struct Case {
        std::optional<QString> trigger, tag;
        std::optional<QString> code;
        QString message;
    };
    const QString trigger = "T1";
    // The EMVCL texts are expected unchanged, while the two URL_Reader texts have the trigger
    // formatted in. An unknown tag, a missing trigger or a missing tag each gives no pair.
    const std::vector<Case> cases{
        {trigger, QString("EMVCL_0x80000021"), "5203", localizedStringEn("EMVCL_0x80000021")},
        {trigger, QString("EMVCL_0x0003"), "5004", localizedStringEn("EMVCL_0x0003")},
        {trigger, QString("EMVCL_0xA00000F2"), "5204", localizedStringEn("EMVCL_0xA00000F2")},
        {trigger, QString("URL_Reader_Error_5001"), "5001",
         StringTable::format(localizedStringEn("URL_Reader_Error_5001"), {trigger})},
        {trigger, QString("URL_Reader_Error_5002"), "5002",
         StringTable::format(localizedStringEn("URL_Reader_Error_5002"), {trigger})},
        {trigger, QString("NoSuchReaderText"), std::nullopt, {}},
        {std::nullopt, QString("EMVCL_0x0003"), std::nullopt, {}},
        {trigger, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto found = C::mp200ErrorCode(c.trigger, c.tag);
        ASSERT_EQ(found.has_value(), c.code.has_value()) << c.tag.value_or("-").toStdString();
        if (!found)
            continue;
        EXPECT_EQ(found->first, *c.code);
        EXPECT_EQ(found->second, c.message);
    }
    // The English text of the message whatever the UI language.
    EXPECT_NE(localizedString("URL_Reader_Error_5001"), localizedStringEn("URL_Reader_Error_5001"));
}
