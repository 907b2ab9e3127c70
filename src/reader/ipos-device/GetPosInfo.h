#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// Reads who the reader is and what state it is in, and sets its sleep time.
class GetPosInfo {
public:
    explicit GetPosInfo(IPosFacade* esc) : esc(esc) {}

    Reply getPosId(Vpos& pos, qint64 delaySeconds);
    Reply getKsn(Vpos& pos);
    Reply getPosInfo(Vpos& pos);
    Reply setSleepTime(Vpos& pos, qint64 sleepSeconds);

    void doGetPosId(Vpos& pos, qint64 delaySeconds);
    void doGetKsn(Vpos& pos);
    void doGetPosInfo(Vpos& pos);
    void doSetSleepTime(Vpos& pos, qint64 sleepSeconds);

    static TextDictionary parsePosId(const CommandUplink& reply);
    static TextDictionary parseKsn(const CommandUplink& reply);
    static TextDictionary parsePosInfo(const CommandUplink& reply);

private:
    IPosFacade* esc;
};

} // namespace zorv::ipos
