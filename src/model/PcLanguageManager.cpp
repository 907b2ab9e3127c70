/*
 * Keeps the current UI language and looks texts up in it. The first call of instance() loads the
 * supported languages from the bundle and the chosen language from user defaults; if no usable
 * choice is stored, it is detected from the preferred languages and stored. setCurrentLanguage
 * updates the member, the stored setting and the raw text together. The raw text of a language
 * serves both as its stored form and as the name of its string table.
 */
#include "model/PcLanguageManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/foundation/UserDefaults.h"

namespace zorv {

namespace {
struct LanguageRow {
    LanguageTypeInApp language;
    const char* raw;
};
constexpr LanguageRow kLanguages[] = {
    {LanguageTypeInApp::ENGLISH, "languageOptionEn"},
    {LanguageTypeInApp::CHINESE, "languageOptionZh"},
    {LanguageTypeInApp::JAPANESE, "languageOptionJa"},
    {LanguageTypeInApp::INDONESIA, "languageOptionId"},
    {LanguageTypeInApp::VIETNAM, "languageOptionVi"},
};

// First component of the preferred language to the UI language.
struct PreferredRow {
    const char* code;
    LanguageTypeInApp language;
};
// English has no row because detectLanguage falls back to it.
constexpr PreferredRow kPreferred[] = {
    {"ja", LanguageTypeInApp::JAPANESE},
    {"zh", LanguageTypeInApp::CHINESE},
    {"id", LanguageTypeInApp::INDONESIA},
    {"vi", LanguageTypeInApp::VIETNAM},
};
} // namespace

// The fallback is the first row, so English must stay first in kLanguages.
QString rawValue(LanguageTypeInApp language) {
    for (const auto& row : kLanguages)
        if (row.language == language)
            return QString::fromLatin1(row.raw);
    return QString::fromLatin1(kLanguages[0].raw);
}

std::optional<LanguageTypeInApp> languageFromRawValue(const QString& raw) {
    for (const auto& row : kLanguages)
        if (raw == QLatin1String(row.raw))
            return row.language;
    return std::nullopt;
}

PcLanguageManager& PcLanguageManager::instance() {
    static PcLanguageManager manager;
    return manager;
}

// Runs while the static in instance() is still being initialised, so nothing load() calls may go
// through instance() or localizedString().
PcLanguageManager::PcLanguageManager() {
    load();
}

// The supported list is cleared first because load() leaves it alone when the resource cannot be
// used. The stored language is not cleared, so a valid one is taken up again.
void PcLanguageManager::reloadForTesting() {
    supportedLanguages_.reset();
    currentLanguage_ = LanguageTypeInApp::ENGLISH;
    load();
}

void PcLanguageManager::load() {
    if (const auto data = Bundle::current().dataForResource(plistNameOfSupportedLanguages,
                                                            QStringLiteral("plist"))) {
        const auto parsed = PropertyList::parse(*data);
        // The list is taken whole or not at all: a single element that is not a text leaves
        // supportedLanguages_ as it was.
        if (parsed.ok() && parsed.value.typeId() == QMetaType::QVariantList) {
            QStringList list;
            bool allTexts = true;
            for (const QVariant& v : parsed.value.toList()) {
                allTexts = allTexts && v.typeId() == QMetaType::QString;
                list << v.toString();
            }
            if (allTexts)
                supportedLanguages_ = list;
        }
    }
    const QVariant stored = UserDefaults::standard().object(KeyForCurrentLangaugeSave);
    // A stored value of another type counts as nothing stored, instead of being converted to text.
    const auto language = stored.typeId() == QMetaType::QString
                              ? languageFromRawValue(stored.toString())
                              : std::nullopt;
    // The setting already holds this value, so only the members are set and nothing is written
    // back.
    if (language) {
        currentLanguage_ = *language;
        currentLanguageStringRaw = rawValue(*language);
    } else {
        // Nothing stored, or a text that names no table: treat it as a first run.
        setCurrentLanguage(detectLanguage());
    }
}

void PcLanguageManager::setCurrentLanguage(LanguageTypeInApp language) {
    currentLanguage_ = language;
    UserDefaults::standard().setObject(KeyForCurrentLangaugeSave, rawValue(language));
    currentLanguageStringRaw = rawValue(language);
}

LanguageTypeInApp PcLanguageManager::detectLanguage() {
    const QVariant v = UserDefaults::standard().object(QStringLiteral("AppleLanguages"));
    // A list of texts may arrive as either variant type, so both are accepted; toList() below
    // handles both.
    if (v.typeId() != QMetaType::QStringList && v.typeId() != QMetaType::QVariantList)
        return LanguageTypeInApp::ENGLISH;
    const QVariantList list = v.toList();
    if (list.isEmpty() || list.first().typeId() != QMetaType::QString)
        return LanguageTypeInApp::ENGLISH;
    // Only the part before the first hyphen counts: "zh-Hant-TW" gives "zh" and so Chinese, while
    // "fr-FR" gives "fr", matches no row and ends as English. Later entries of the list are not
    // tried.
    const QString code = list.first().toString().section(QLatin1Char('-'), 0, 0);
    for (const auto& row : kPreferred)
        if (code == QLatin1String(row.code))
            return row.language;
    return LanguageTypeInApp::ENGLISH;
}

// Asks for the current language on every call, so a language change shows in the next lookup.
QString localizedString(const QString& key) {
    return StringTable::lookup(rawValue(PcLanguageManager::instance().currentLanguage()), key);
}

QString localizedStringEn(const QString& key) {
    return StringTable::lookup(rawValue(LanguageTypeInApp::ENGLISH), key);
}

} // namespace zorv
