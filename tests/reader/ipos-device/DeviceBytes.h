#pragma once

// Bytes the reader-device tests build their frames and answers from.
#include "reader/ipos-device/CommandUplink.h"
#include "reader/ipos-device/Packet.h"
#include "sim/ipos/IPosReaderSim.h"
#include "sim/ipos/SimBytes.h"

#include <QByteArray>

namespace devicetest {

using zorv::sim::field;

inline QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// The reader's final answer to a 0x10 command, holding `data`.
inline zorv::ipos::CommandUplink reply(const QByteArray& data) {
    using zorv::ipos::Packet;
    return zorv::ipos::CommandUplink(std::make_shared<const Packet>(Packet::fromBytes(
        zorv::sim::IPosReaderSim::frame(zorv::ipos::CmdId::Final, 0x10, 0, 0, data))));
}

} // namespace devicetest
