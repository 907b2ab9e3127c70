#pragma once

#include "reader/ipos-device/Packet.h"

namespace zorv::ipos {

// A command frame the phone sends to the reader.
class CommandDownlink {
public:
    // An ordinary command (identifier 0x21).
    CommandDownlink(quint8 code, quint8 subCode, qint64 delaySeconds, const QByteArray& paras = {});
    // A command with its own identifier.
    CommandDownlink(quint8 cmdId, quint8 code, quint8 subCode, qint64 delaySeconds,
                    const QByteArray& paras = {});

    quint8 getByte(int index) const { return p.getByte(index); }
    const QByteArray& getBytes() const { return p.getBytes(); }
    const Packet& packet() const { return p; }
    // Overwrites the frame once it is written, for commands carrying a PIN.
    void wipe() { p.wipe(); }

private:
    static Packet packCmmandDownlink(quint8 cmdId, quint8 code, quint8 subCode, qint64 delaySeconds,
                                     const QByteArray& paras);
    Packet p;
};

} // namespace zorv::ipos
