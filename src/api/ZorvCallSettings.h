#pragma once

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"

#include <QString>

namespace zorv {

// What an accepted call's header sets: credentials, UI language, reader
// options and the User-Agent. A header check fills it; the facade applies it
// only once the call is accepted, so a refused call leaves a running
// operation's configuration alone, and beside a running payment it lends it
// to the call's own work alone, so that the payment keeps its reader and its
// language to its answer.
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

    // Puts settings in force for a while (below).
    class Lend;
};

// Puts the settings in force for as long as it lives, then puts back what
// was in force before. The UI language stored for the next run is left as
// the payment's.
class ZorvCallSettings::Lend {
public:
    explicit Lend(const ZorvCallSettings& settings);
    ~Lend();
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

private:
    ZorvCallSettings before_;
};

} // namespace zorv
