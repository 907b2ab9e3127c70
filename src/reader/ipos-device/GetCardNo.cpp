/*
 * Sends one command with a 30-second limit and reports the checked reply's data as UTF-8 text.
 */
#include "reader/ipos-device/GetCardNo.h"

namespace zorv::ipos {

void GetCardNo::doSwipeCar(Vpos& pos) {
    constexpr qint64 Seconds = 30;
    const Reply reply = pos.exchange(CommandDownlink(0x10, 0x40, Seconds), Seconds);
    if (esc->checkCmdId(reply))
        esc->onGetCardNoResult(QString::fromUtf8(reply->data()));
}

} // namespace zorv::ipos
