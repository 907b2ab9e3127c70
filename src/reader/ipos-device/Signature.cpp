#include "reader/ipos-device/Signature.h"

namespace zorv::ipos {

void Signature::doSignature(Vpos& pos) {
    // The cardholder signs at their own pace.
    constexpr qint64 SignSeconds = 300;
    const Reply reply = pos.exchange(CommandDownlink(0x41, 0x40, SignSeconds), SignSeconds);
    if (esc->checkCmdId(reply))
        esc->onRequestSignatureResult(reply->data());
}

} // namespace zorv::ipos
