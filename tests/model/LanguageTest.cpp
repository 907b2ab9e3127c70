/*
 * Checks how the app language is chosen, stored, announced and used to look up texts. The manager
 * takes a valid stored language first, then the first preferred language, and otherwise English,
 * and it stores what it chose on a first run. The manager, user defaults, bundle overlay and
 * string table are shared by the whole process, so tests prepare the defaults, call
 * reloadForTesting and leave the cleanup to the fixture.
 */
#include "model/PcLanguageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringTable.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {
const QString kStored = PcLanguageManager::KeyForCurrentLangaugeSave;

class Language : public ::testing::Test {
protected:
    // The order matters: the overlay is put back before the string table reloads, and the defaults
    // are cleared before the manager reloads, so it reads neither test value.
    void TearDown() override {
        UserDefaults::standard().removeObject("AppleLanguages");
        UserDefaults::standard().removeObject(kStored);
        Bundle::current().setOverlayFolder(overlayBefore_);
        StringTable::reload();
        PcLanguageManager::instance().reloadForTesting();
    }
    // A first run of the manager with the given preferred languages.
    LanguageTypeInApp firstRun(const QVariant& preferred) {
        // A stored language would win over the preferred ones, so it has to go before the reload.
        UserDefaults::standard().removeObject(kStored);
        // An invalid QVariant stands for a setting that is absent, as opposed to an empty list.
        if (preferred.isValid())
            UserDefaults::standard().setObject("AppleLanguages", preferred);
        else
            UserDefaults::standard().removeObject("AppleLanguages");
        PcLanguageManager::instance().reloadForTesting();
        return PcLanguageManager::instance().currentLanguage();
    }
    // Read while the fixture is constructed, before a test body can change the folder.
    QString overlayBefore_ = Bundle::current().overlayFolder();
};
} // namespace

TEST_F(Language, FirstRunTakesOnlyThePreferredLanguage) {
    // Only the first entry counts: "fr-FR" gives English although Japanese follows. Region and
    // script are ignored, "in" is not taken for Indonesian, and a value that is no list, such as
    // 42, gives English.
    const std::pair<QVariant, LanguageTypeInApp> cases[] = {
        {QStringList{"zh-Hant-TW", "ja-JP"}, LanguageTypeInApp::CHINESE},
        {QStringList{"fr-FR", "ja-JP"}, LanguageTypeInApp::ENGLISH},
        {QStringList{"id-ID"}, LanguageTypeInApp::INDONESIA},
        {QStringList{"in-ID"}, LanguageTypeInApp::ENGLISH},
        {QStringList{"vi"}, LanguageTypeInApp::VIETNAM},
        {QStringList{"ja"}, LanguageTypeInApp::JAPANESE},
        {QStringList{}, LanguageTypeInApp::ENGLISH},
        {QVariant(), LanguageTypeInApp::ENGLISH},
        {QVariant(42), LanguageTypeInApp::ENGLISH},
    };
    for (const auto& [preferred, expected] : cases)
        EXPECT_EQ(firstRun(preferred), expected)
            << preferred.toStringList().join(",").toStdString();

    firstRun(QStringList{"zh-Hant-TW", "ja-JP"});
    EXPECT_EQ(UserDefaults::standard().string(kStored), "languageOptionZh");
    EXPECT_EQ(PcLanguageManager::instance().currentLanguageStringRaw.get(), "languageOptionZh");
}

TEST_F(Language, StoredLanguageWinsAndIsNotRewritten) {
    UserDefaults::standard().setObject(kStored, QStringLiteral("languageOptionJa"));
    // The preferred language differs from the stored one, so the result shows which of them won.
    UserDefaults::standard().setObject("AppleLanguages", QStringList{"en-US"});
    PcLanguageManager::instance().reloadForTesting();
    EXPECT_EQ(PcLanguageManager::instance().currentLanguage(), LanguageTypeInApp::JAPANESE);

    // A stored text that names no table counts as a first run.
    UserDefaults::standard().setObject(kStored, QStringLiteral("languageoptionja"));
    PcLanguageManager::instance().reloadForTesting();
    EXPECT_EQ(PcLanguageManager::instance().currentLanguage(), LanguageTypeInApp::ENGLISH);
    EXPECT_EQ(UserDefaults::standard().string(kStored), "languageOptionEn");
}

TEST_F(Language, SettingTheLanguageStoresAndAnnouncesIt) {
    auto& manager = PcLanguageManager::instance();
    // Declared before the subscription, so the list that the callback writes to is destroyed after
    // it.
    QStringList announced;
    auto sub = manager.currentLanguageStringRaw.subscribe(
        [&](const QString& now, const QString&) { announced << now; });
    manager.setCurrentLanguage(LanguageTypeInApp::VIETNAM);
    // Setting the same language again announces it again, hence two entries; subscribing alone
    // adds none.
    manager.setCurrentLanguage(LanguageTypeInApp::VIETNAM);
    EXPECT_EQ(announced, QStringList({"languageOptionVi", "languageOptionVi"}));
    EXPECT_EQ(UserDefaults::standard().string(kStored), "languageOptionVi");
    EXPECT_FALSE(languageFromRawValue("languageoptionvi"));
    EXPECT_EQ(manager.supportedLanguages().value_or(QStringList()).size(), 5);
}

TEST_F(Language, LookupFallsBackToTheKeyAndEnglishIsAlwaysEnglish) {
    const QString overlay = test::makeTempFolder("lang");
    test::writeFile(overlay, "strings/languageOptionEn/t.json", R"({"Title_X":"Hello"})");
    test::writeFile(overlay, "strings/languageOptionJa/t.json", R"({"Title_X":"こんにちは"})");
    Bundle::current().setOverlayFolder(overlay);
    // The table has to reload after the overlay is set, or it would not pick up the files just
    // written.
    StringTable::reload();
    auto& manager = PcLanguageManager::instance();
    manager.setCurrentLanguage(LanguageTypeInApp::JAPANESE);
    EXPECT_EQ(localizedString("Title_X"), QStringLiteral("こんにちは"));
    EXPECT_EQ(localizedStringEn("Title_X"), "Hello");
    EXPECT_EQ(localizedString("No_Such_Key"), "No_Such_Key");
    // The overlay has no Indonesian table, so the lookup returns the key and does not borrow the
    // English "Hello".
    manager.setCurrentLanguage(LanguageTypeInApp::INDONESIA);
    EXPECT_EQ(localizedString("Title_X"), "Title_X");
}
