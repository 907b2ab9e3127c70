/*
 * Fills the host application's settings on first use from its info dictionary, and forwards
 * reader-family questions to PcHttpConfig, so a changed reader type shows at once.
 */
#include "gateway/PcSystemConfig.h"

#include "gateway/PcHttpConfig.h"
#include "platform/foundation/Bundle.h"

namespace zorv {

PcSystemConfig& PcSystemConfig::instance() {
    static PcSystemConfig config;
    return config;
}

PcSystemConfig::PcSystemConfig() {
    const QVariant type =
        MainBundle::instance().infoDictionary().value(QStringLiteral("ZorvApplicationType"));
    // A missing or non-text entry leaves the default "01".
    if (type.typeId() == QMetaType::QString)
        applicationType = type.toString();
}

CardReaderType PcSystemConfig::cardReaderType() {
    return PcHttpConfig::instance().cardReaderType();
}

bool usesMP200() {
    return PcSystemConfig::cardReaderType() == CardReaderType::MP200;
}

} // namespace zorv
