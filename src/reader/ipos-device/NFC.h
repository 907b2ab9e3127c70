#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// The contactless card: power on and off, and one APDU exchange.
class NFC {
public:
    explicit NFC(IPosFacade* esc) : esc(esc) {}

    void powerOnNFC(Vpos& pos, qint64 delaySeconds);
    void powerOffNFC(Vpos& pos, qint64 delaySeconds);
    // `apdu` is strict hex: anything else is error 7, nothing sent. The reply
    // reads like a contact APDU reply.
    void sendApdu(Vpos& pos, const QString& apdu, qint64 delaySeconds);

private:
    IPosFacade* esc;
};

} // namespace zorv::ipos
