#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// Writes and reads the reader's parameter blocks (EMV application and
// public-key configuration, user data) in a start / parts / stop sequence.
class SaveCustomParam {
public:
    explicit SaveCustomParam(IPosFacade* esc) : esc(esc) {}

    // Block types as callers name them.
    enum Type : qint64 { UserData = 0, Unused = 1, EmvApp = 2, EmvCapk = 3 };
    // Bytes of one part.
    static constexpr qint64 PartBytes = 256;
    // The most a read gathers: 61,440 hex characters.
    static constexpr qint64 MaxReadBytes = 30720;

    // `hex` must be well-formed; true when start, every part and stop were
    // accepted.
    bool doUpdateCustomParam(Vpos& pos, qint64 type, qint64 offset, const QString& hex);
    // True (after reporting the block) when the whole block was read.
    bool doReadCustomParam(Vpos& pos, qint64 type, qint64 offset, qint64 size);

    bool startSendCustomParam(Vpos& pos, qint64 opLogo, qint64 type, qint64 size);
    bool updateCustomParam(Vpos& pos, qint64 type, qint64 offset, const QByteArray& data);
    bool readCustomParam(Vpos& pos, qint64 type, qint64 offset, qint64 size);
    bool stopSendCustomParam(Vpos& pos, qint64 opLogo, qint64 type);

    // The type byte on the wire; empty for a type the reader does not know.
    static QByteArray typeByte(qint64 type);

    qint64 configSize() const { return configSize_; }
    const QString& configString() const { return configString_; }
    qint64 mOperLogo() const { return mOperLogo_; }

private:
    Reply exchange(Vpos& pos, quint8 subCode, const QByteArray& data);

    IPosFacade* esc;
    qint64 mOperLogo_ = 0;
    qint64 configSize_ = 0;
    bool configSizeKnown_ = false;
    QString configString_;
};

} // namespace zorv::ipos
