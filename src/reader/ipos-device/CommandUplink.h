#pragma once

#include "reader/ipos-device/Packet.h"

#include <memory>

namespace zorv::ipos {

// A reply frame from the reader, made only from a frame whose check byte is
// right. Reads outside the frame give 0 so parsers of short replies degrade to
// zero bytes instead of failing.
class CommandUplink {
public:
    explicit CommandUplink(std::shared_ptr<const Packet> packet) : p(std::move(packet)) {}

    quint8 commandID() const { return p->getCmdID(); }
    quint8 commandCode() const { return p->getCmdCode(); }
    quint8 subCommandCode() const { return p->getCmdSubCode(); }
    quint8 result() const { return p->getResultCode(); }
    // The data length of bytes 7-8.
    int length() const { return (int(p->getByte(3)) << 8) | p->getByte(4); }
    // Data byte `index`.
    quint8 getByte(int index) const { return p->getDataFieldByte(index); }
    QByteArray getBytes(int offset, int count) const;
    // The whole data field.
    QByteArray data() const { return getBytes(0, length()); }
    const QByteArray& getAllBytes() const { return p->getBytes(); }
    bool validCRC() const { return p->validCRC(); }
    bool isEmpty() const { return p->isEmpty(); }

private:
    std::shared_ptr<const Packet> p;
};

} // namespace zorv::ipos
