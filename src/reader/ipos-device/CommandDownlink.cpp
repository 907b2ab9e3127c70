/*
 * Builds a command frame complete at construction: both constructors run one packing step, the
 * shorter one with the ordinary identifier filled in.
 */
#include "reader/ipos-device/CommandDownlink.h"

namespace zorv::ipos {

CommandDownlink::CommandDownlink(quint8 code, quint8 subCode, qint64 delaySeconds,
                                 const QByteArray& paras)
    : p(packCmmandDownlink(CmdId::Command, code, subCode, delaySeconds, paras)) {}

CommandDownlink::CommandDownlink(quint8 cmdId, quint8 code, quint8 subCode, qint64 delaySeconds,
                                 const QByteArray& paras)
    : p(packCmmandDownlink(cmdId, code, subCode, delaySeconds, paras)) {}

Packet CommandDownlink::packCmmandDownlink(quint8 cmdId, quint8 code, quint8 subCode,
                                           qint64 delaySeconds, const QByteArray& paras) {
    // The frame is sized from `paras`, so a command without parameters has an empty data field.
    Packet packet = Packet::withLength(int(paras.size()));
    packet.setCmdID(cmdId);
    packet.setCmdCode(code);
    packet.setCmdSubCode(subCode);
    packet.setTimeOut(delaySeconds);
    packet.setDataField(paras);
    // Comes after every setter, because a field changed later would no longer match the check
    // byte.
    packet.buildCRC();
    return packet;
}

} // namespace zorv::ipos
