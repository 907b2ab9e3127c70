#include "api/ZorvCallSettings.h"

namespace zorv {

void ZorvCallSettings::apply() const {
    PcHttpConfig& config = PcHttpConfig::instance();
    config.clearCredentials();
    config.setLoginId(loginId);
    config.setPassword(password);
    config.setMerchantPassword(merchantPassword);
    config.setCardReaderType(cardReaderType);
    config.setCardThreeWay(cardThreeWay);
    config.setCameraFacing(cameraFacing);
    config.setUserAgent(userAgent);
    PcLanguageManager::instance().setCurrentLanguage(language);
}

} // namespace zorv
