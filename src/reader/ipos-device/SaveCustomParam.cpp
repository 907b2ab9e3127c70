/*
 * Transfers a parameter block as a start command, a run of parts of at most 256 bytes, and a stop
 * command. The two do... methods run the whole sequence and give up at the first refused step,
 * without sending the later ones. Start also stores the size the reader answers with, which a read
 * of the EMV types uses in place of the caller's size.
 */
#include "reader/ipos-device/SaveCustomParam.h"

#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
constexpr qint64 BlockSeconds = 10;

QByteArray be32(qint64 v) {
    // IntToHex keeps only the low 16 bits, so the two calls yield four big-endian bytes:
    // 0x00012345 becomes 00 01 23 45.
    return UtilPrefix::IntToHex(v >> 16) + UtilPrefix::IntToHex(v);
}
} // namespace

QByteArray SaveCustomParam::typeByte(qint64 type) {
    // The wire numbers differ from the enum: UserData is 0 for callers but 2 on the wire, and
    // EmvApp is 2 for callers but 0 on the wire.
    switch (type) {
    case UserData:
        return QByteArray(1, '\x02');
    case Unused:
        return QByteArray(1, '\x03');
    case EmvApp:
        return QByteArray(1, '\x00');
    case EmvCapk:
        return QByteArray(1, '\x01');
    default:
        return {};
    }
}

Reply SaveCustomParam::exchange(Vpos& pos, quint8 subCode, const QByteArray& data) {
    return pos.exchange(CommandDownlink(0x16, subCode, BlockSeconds, data), BlockSeconds);
}

bool SaveCustomParam::startSendCustomParam(Vpos& pos, qint64 opLogo, qint64 type, qint64 size) {
    // The operation byte is 1 when called for an update and 0 when called for a read.
    const QByteArray data = QByteArray(1, char(opLogo)) + typeByte(type) + be32(size) + '\x10';
    const Reply reply = exchange(pos, 0x90, data);
    if (!esc->checkCmdId(reply))
        return false;
    // A size wider than 4 bytes is no size this reader can mean.
    configSizeKnown_ = reply->length() <= 4;
    configSize_ = 0;
    // A reply of 00 00 01 2C gives 300; a reply with no data gives a known size of 0.
    for (int i = 0; configSizeKnown_ && i < reply->length(); ++i)
        configSize_ = (configSize_ << 8) | reply->getByte(i);
    return true;
}

bool SaveCustomParam::updateCustomParam(Vpos& pos, qint64 type, qint64 offset,
                                        const QByteArray& data) {
    Q_UNUSED(type);
    // 600 bytes from offset 0 go out as 256, 256 and 88 bytes at offsets 0, 256 and 512. Empty
    // data sends nothing and succeeds.
    for (qsizetype done = 0; done < data.size();) {
        const qsizetype n = std::min<qsizetype>(data.size() - done, PartBytes);
        const QByteArray part = be32(offset) + UtilPrefix::IntToHex(n) + data.mid(done, n);
        if (!esc->checkCmdId(exchange(pos, 0xA0, part)))
            return false;
        offset += n;
        done += n;
    }
    return true;
}

bool SaveCustomParam::readCustomParam(Vpos& pos, qint64 type, qint64 offset, qint64 size) {
    Q_UNUSED(type);
    QString result;
    result.reserve(int(std::min(size, MaxReadBytes)) * 2);
    for (qint64 remaining = size; remaining > 0;) {
        const qint64 n = std::min(remaining, PartBytes);
        const Reply reply = exchange(pos, 0xA1, be32(offset) + UtilPrefix::IntToHex(n));
        if (!esc->checkCmdId(reply))
            return false;
        result += UtilPrefix::byteArray2Hex(reply->data());
        if (result.size() > MaxReadBytes * 2)
            return false; // the reader sends more than it was asked for
        // Progress is counted by the bytes requested, so even an empty reply moves the loop
        // towards its end.
        offset += n;
        remaining -= n;
    }
    configString_ = result;
    return true;
}

bool SaveCustomParam::stopSendCustomParam(Vpos& pos, qint64 opLogo, qint64 type) {
    mOperLogo_ = opLogo;
    return esc->checkCmdId(exchange(pos, 0x91, QByteArray(1, char(opLogo)) + typeByte(type)));
}

bool SaveCustomParam::doUpdateCustomParam(Vpos& pos, qint64 type, qint64 offset,
                                          const QString& hex) {
    const std::optional<QByteArray> data = UtilPrefix::hexToBytesStrict(hex);
    if (!data)
        return false;
    return startSendCustomParam(pos, 1, type, data->size()) &&
           updateCustomParam(pos, type, offset, *data) && stopSendCustomParam(pos, 1, type);
}

bool SaveCustomParam::doReadCustomParam(Vpos& pos, qint64 type, qint64 offset, qint64 size) {
    configSize_ = 0;
    if (!startSendCustomParam(pos, 0, type, size))
        return false;
    if (type == EmvApp || type == EmvCapk) {
        if (!configSizeKnown_)
            return false;
        size = configSize_;
    }
    // No unbounded read, whoever named the size.
    if (size < 0 || size > MaxReadBytes)
        return false;
    // Cleared before reading, since readCustomParam stores its text only on success; a failed read
    // then leaves no earlier block behind.
    configString_.clear();
    if (!readCustomParam(pos, type, offset, size))
        return false;
    // The block is reported only after the reader has accepted the stop as well.
    if (!stopSendCustomParam(pos, 0, type))
        return false;
    esc->onReturnCustomConfigResult(true, configString_);
    return true;
}

} // namespace zorv::ipos
