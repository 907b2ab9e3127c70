/*
 * Moves a call's settings into the shared PcHttpConfig and PcLanguageManager, to stay or for a
 * while. The lasting way simply writes; the lent way first records what is in force, then writes,
 * and its destructor writes the record back. Both use one routine for the configuration but differ
 * in how they set the language.
 */
#include "api/ZorvCallSettings.h"

namespace zorv {

namespace {

void writeConfig(const ZorvCallSettings& settings) {
    PcHttpConfig& config = PcHttpConfig::instance();
    config.clearCredentials();
    config.setLoginId(settings.loginId);
    config.setPassword(settings.password);
    config.setMerchantPassword(settings.merchantPassword);
    config.setCardReaderType(settings.cardReaderType);
    config.setCardThreeWay(settings.cardThreeWay);
    config.setCameraFacing(settings.cameraFacing);
    config.setUserAgent(settings.userAgent);
}

// Lent for a moment only: where the language would not change, the stored
// one is not written again.
void lendLanguage(LanguageTypeInApp language) {
    PcLanguageManager& languages = PcLanguageManager::instance();
    if (languages.currentLanguage() != language)
        languages.setCurrentLanguage(language);
}

} // namespace

void ZorvCallSettings::apply() const {
    writeConfig(*this);
    PcLanguageManager::instance().setCurrentLanguage(language);
}

ZorvCallSettings::Lend::Lend(const ZorvCallSettings& settings) {
    // Every value must be read before writeConfig runs: config refers to the live object, which
    // would by then hold the lent values.
    const PcHttpConfig& config = PcHttpConfig::instance();
    before_.loginId = config.loginId();
    before_.password = config.password();
    before_.merchantPassword = config.merchantPassword();
    before_.language = PcLanguageManager::instance().currentLanguage();
    before_.cardReaderType = config.cardReaderType();
    before_.cardThreeWay = config.cardThreeWay();
    before_.cameraFacing = config.cameraFacing();
    before_.userAgent = config.userAgent();
    writeConfig(settings);
    lendLanguage(settings.language);
}

// Overlapping lends must end in reverse order, since each puts back what it found at its own
// start.
ZorvCallSettings::Lend::~Lend() {
    writeConfig(before_);
    lendLanguage(before_.language);
}

} // namespace zorv
