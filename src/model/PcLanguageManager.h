#pragma once

#include "platform/foundation/Observable.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zorv {

// The UI languages; the raw value is the name of the language's string table.
enum class LanguageTypeInApp { ENGLISH = 0, CHINESE = 1, JAPANESE = 2, INDONESIA = 3, VIETNAM = 4 };

QString rawValue(LanguageTypeInApp language);
std::optional<LanguageTypeInApp> languageFromRawValue(const QString& raw);

// The current UI language, remembered across runs in the user defaults.
class PcLanguageManager {
public:
    static inline const QString KeyForCurrentLangaugeSave = QStringLiteral("UDKeyDefaultLanguage");
    static inline const QString plistNameOfSupportedLanguages = QStringLiteral("Languages");

    static PcLanguageManager& instance();

    LanguageTypeInApp currentLanguage() const { return currentLanguage_; }
    // Stores the language, writes its table name to the user defaults, then
    // announces it through currentLanguageStringRaw.
    void setCurrentLanguage(LanguageTypeInApp language);
    const std::optional<QStringList>& supportedLanguages() const { return supportedLanguages_; }
    Observable<QString> currentLanguageStringRaw;

    // The first-run rule: the first of the system's preferred languages.
    static LanguageTypeInApp detectLanguage();

    // Reads the stored language again, as a new process would (tests use it
    // to exercise the first run).
    void reloadForTesting();

private:
    PcLanguageManager();
    void load();
    std::optional<QStringList> supportedLanguages_;
    LanguageTypeInApp currentLanguage_ = LanguageTypeInApp::ENGLISH;
};

// The text for `key` in the current language's table; the key when it has none.
QString localizedString(const QString& key);
// The same lookup, always in English.
QString localizedStringEn(const QString& key);

} // namespace zorv
