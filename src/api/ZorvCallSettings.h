#pragma once

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"

#include <QString>

namespace zorv {

// What an accepted call's header sets for the whole process: credentials, UI
// language, reader options and the User-Agent. A header check fills it; the
// facade applies it only once the call is accepted, so a refused call leaves
// a running operation's configuration alone.
struct ZorvCallSettings {
    QString loginId;
    QString password;
    QString merchantPassword;
    LanguageTypeInApp language = LanguageTypeInApp::JAPANESE;
    CardReaderType cardReaderType = CardReaderTypes::defaultType;
    bool cardThreeWay = false;
    CameraFacing cameraFacing = CameraFacing::Back;
    QString userAgent;

    // Writes everything to PcHttpConfig and PcLanguageManager.
    void apply() const;
};

} // namespace zorv
