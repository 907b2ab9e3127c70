/*
 * Sends key, MAC and image transfer commands to the reader and hands the outcome to the listener.
 * Every command goes through the private exchange, which wipes the frame afterwards, and every
 * reply must pass checkCmdId before its result or data is used; when it does not, the method stops
 * without a callback of its own. Replies with structured data go through the static parse
 * functions, which build text dictionaries. Images are sent by sendParts; for firmware a separate
 * finish command follows, and its result code is translated for the listener.
 */
#include "reader/ipos-device/UpdateFirmware.h"

#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
constexpr qint64 ImagePartSeconds = 10;
constexpr qint64 FirmwareFinishSeconds = 180;

QString hexOf(const CommandUplink& reply) {
    return UtilPrefix::byteArray2Hex(reply.data());
}

// The bytes of the field whose length byte is at `at`; none when the length
// byte or the bytes it announces are not all in the data.
std::optional<QByteArray> lengthPrefixed(const QByteArray& data, qsizetype at) {
    if (at >= data.size())
        return std::nullopt;
    // A length byte of 0 gives an empty field, which is present and distinct from none. A length
    // byte of 4 at offset 0 needs five bytes of data in all.
    const qsizetype length = quint8(data[at]);
    if (at + 1 + length > data.size())
        return std::nullopt;
    return data.mid(at + 1, length);
}
} // namespace

Reply UpdateFirmware::exchange(Vpos& pos, quint8 code, quint8 subCode, qint64 seconds,
                               const QByteArray& data) {
    CommandDownlink command(code, subCode, seconds, data);
    Reply reply = pos.exchange(command, seconds);
    // The frame may carry key material: it does not outlive its exchange.
    command.wipe();
    return reply;
}

void UpdateFirmware::macExchange(Vpos& pos, quint8 subCode, const QByteArray& data,
                                 qint64 delaySeconds, bool pinKey) {
    const Reply reply = exchange(pos, 0x11, subCode, delaySeconds, data);
    if (!esc->checkCmdId(reply))
        return;
    // The flag selects only the callback; the command code and the hex form of the answer are the
    // same for MACs and the PIN key.
    if (pinKey)
        esc->onPinKeyTDESResult(hexOf(*reply));
    else
        esc->onRequestCalculateMac(hexOf(*reply));
}

void UpdateFirmware::doCalculateMac(Vpos& pos, const QByteArray& data, qint64 delaySeconds) {
    macExchange(pos, 0x11, data, delaySeconds, false);
}

void UpdateFirmware::doSingleMac(Vpos& pos, const QByteArray& data, qint64 delaySeconds) {
    macExchange(pos, 0x10, data, delaySeconds, false);
}

void UpdateFirmware::doDoubleMac(Vpos& pos, const QByteArray& data, qint64 delaySeconds) {
    macExchange(pos, 0x12, data, delaySeconds, false);
}

void UpdateFirmware::doPinKey_TDES(Vpos& pos, const QByteArray& data, qint64 delaySeconds) {
    macExchange(pos, 0x20, data, delaySeconds, true);
}

void UpdateFirmware::ufDoCbcMac(Vpos& pos, qint64 keyLen, qint64 atype, qint64 otype,
                                const QString& data, qint64 delaySeconds) {
    Q_UNUSED(otype);
    // Empty text is well-formed here: it leads to a single exchange, marked as last, with no data
    // bytes.
    const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(data);
    if (!bytes) {
        esc->onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    QByteArray intermediate;
    qsizetype offset = 0;
    for (;;) {
        const qsizetype remaining = bytes->size() - offset;
        // The carried-over intermediate value counts towards the limit. 330 bytes take two
        // exchanges, the second with 8 + 10 bytes. 640 bytes take three: 320 bytes, then 8 + 320,
        // and since 328 is over the limit that one is not last, so a final exchange carries the
        // 8-byte intermediate alone.
        const bool last = remaining + intermediate.size() <= CbcMacPartBytes;
        const QByteArray part = bytes->mid(offset, last ? remaining : CbcMacPartBytes);
        // The payload is two zero bytes, the key length, the type, the last-part flag, a 16-bit
        // length, then the intermediate value and the part.
        QByteArray payload(2, '\0');
        payload += char(keyLen & 0xFF);
        payload += char(atype & 0xFF);
        payload += char(last ? 0x01 : 0x00);
        // The length covers the intermediate value too: 8 + 320 is 328, sent as 01 48.
        payload += UtilPrefix::IntToHex(intermediate.size() + part.size());
        payload += intermediate + part;
        const Reply reply = exchange(pos, 0x11, 0x13, delaySeconds, payload);
        if (!esc->checkCmdId(reply))
            return;
        // A refusal at any part ends the calculation, and the listener hears none instead of a
        // MAC.
        if (reply->result() != 0) {
            esc->onCbcMacResult(std::nullopt);
            return;
        }
        if (last) {
            esc->onCbcMacResult(hexOf(*reply));
            return;
        }
        // The first 8 bytes of this answer go in front of the next part, which chains the parts
        // into one MAC.
        intermediate = reply->getBytes(0, 8);
        offset += CbcMacPartBytes;
    }
}

void UpdateFirmware::doUpdateFirmware_tmk_zz(Vpos& pos, const QByteArray& data,
                                             qint64 delaySeconds) {
    // This is the same command as the first half of doUpdateFirmware_tsk_zz, but here it is the
    // whole operation and is reported at once.
    const Reply reply = exchange(pos, 0x10, 0xF0, delaySeconds, data);
    if (!esc->checkCmdId(reply))
        return;
    // Only 0 is success: a result the reader has no word for is still a
    // failure, and the caller hears one answer.
    esc->onRequestUpdateWorkKeyResult(reply->result() == 0 ? 0 : 1);
}

void UpdateFirmware::doUpdateFirmware_tsk_zz(Vpos& pos, const QByteArray& workKey,
                                             const QByteArray& transKey, qint64 delaySeconds) {
    Reply reply = exchange(pos, 0x10, 0xF0, delaySeconds, workKey);
    if (!esc->checkCmdId(reply))
        return;
    // The transport key is sent only after the work key was accepted. A failure here is reported
    // at once, while success stays silent until the second reply, so the listener does not hear
    // two results.
    if (reply->result() != 0) {
        esc->onRequestUpdateWorkKeyResult(1);
        return;
    }
    reply = exchange(pos, 0x10, 0xF1, delaySeconds, transKey);
    if (esc->checkCmdId(reply))
        esc->onRequestUpdateWorkKeyResult(reply->result() == 0 ? 0 : 1);
}

void UpdateFirmware::doSetMasterKey(Vpos& pos, const QByteArray& data, qint64 delaySeconds) {
    // The sub-code equals that of the last step in doUpdateMasterKey_zorv, but the command code is
    // 0x10 here and 0x16 there.
    const Reply reply = exchange(pos, 0x10, 0xE2, delaySeconds, data);
    if (esc->checkCmdId(reply))
        esc->onReturnSetMasterKeyResult(reply->result() == 0);
}

void UpdateFirmware::doUpdateMasterKey_zorv(Vpos& pos, qint64 step, const QByteArray& data,
                                            qint64 delaySeconds) {
    // Any step other than 1 or 2 is sent as the third one.
    const quint8 sub = step == 1 ? 0xE0 : step == 2 ? 0xE1 : 0xE2;
    const Reply reply = exchange(pos, 0x16, sub, delaySeconds, data);
    if (!esc->checkCmdId(reply))
        return;
    // A reply whose lengths run past its data is refused as the reader's
    // own failure would be.
    const std::optional<TextDictionary> d =
        reply->result() == 0 ? parseMasterKeyStep(*reply, step) : std::nullopt;
    esc->onUpdateMasterKeyResult(d.has_value(), d.value_or(TextDictionary()));
}

void UpdateFirmware::doUpdateMasterKey_by_random(Vpos& pos, qint64 step, const QByteArray& data,
                                                 qint64 delaySeconds) {
    // The step is not sent; it only decides how parseRandomStep reads the reply.
    const Reply reply = exchange(pos, 0x10, 0xE3, delaySeconds, data);
    if (!esc->checkCmdId(reply))
        return;
    if (reply->result() != 0)
        esc->onUpdateMasterKeyResult(false, {});
    else
        esc->onUpdateMasterKeyResult(true, parseRandomStep(*reply, step));
}

void UpdateFirmware::downloadRsaPublicKey(Vpos& pos, const QByteArray& data, qint64 delaySeconds) {
    const Reply reply = exchange(pos, 0x16, 0xD0, delaySeconds, data);
    if (!esc->checkCmdId(reply))
        return;
    const std::optional<TextDictionary> d =
        reply->result() == 0 ? parseRsaPublicKey(*reply) : std::nullopt;
    // This callback has no success flag, so an empty dictionary stands for a refusal or a
    // malformed reply.
    esc->onDownloadRsaPublicKeyResult(d.value_or(TextDictionary()));
}

std::optional<TextDictionary> UpdateFirmware::parseMasterKeyStep(const CommandUplink& reply,
                                                                 qint64 step) {
    const QByteArray data = reply.data();
    TextDictionary d;
    d["step"] = QString::number(step);
    // Steps other than 1 and 2 read no data and return the step number alone.
    if (step == 1) {
        const std::optional<QByteArray> rn1 = lengthPrefixed(data, 0);
        // The second field starts right after the first: with an 8-byte RN1 its length byte is at
        // offset 9.
        const std::optional<QByteArray> posId =
            rn1 ? lengthPrefixed(data, 1 + rn1->size()) : std::nullopt;
        if (!posId)
            return std::nullopt;
        d["RN1"] = UtilPrefix::byteArray2Hex(*rn1);
        d["POSID"] = UtilPrefix::byteArray2Hex(*posId);
    } else if (step == 2) {
        const std::optional<QByteArray> rn2 = lengthPrefixed(data, 0);
        if (!rn2)
            return std::nullopt;
        d["RN2"] = UtilPrefix::byteArray2Hex(*rn2);
    }
    return d;
}

TextDictionary UpdateFirmware::parseRandomStep(const CommandUplink& reply, qint64 step) {
    TextDictionary d;
    d["step"] = QString::number(step);
    // The "random" entry exists for every step, but is empty unless the step is 1.
    d["random"] = step == 1 ? UtilPrefix::byteArray2Hex(reply.getBytes(0, 16)) : QString();
    return d;
}

std::optional<TextDictionary> UpdateFirmware::parseRsaPublicKey(const CommandUplink& reply) {
    // Two bytes not used, the key with a 16-bit length, the check value with
    // an 8-bit one.
    const QByteArray data = reply.data();
    if (data.size() < 4)
        return std::nullopt;
    // Length bytes 01 00 mean a 256-byte key, which puts the length byte of the check value at
    // offset 260.
    const qsizetype n = qsizetype(quint8(data[2])) << 8 | quint8(data[3]);
    // Tested explicitly because mid would quietly return a shorter key.
    if (4 + n > data.size())
        return std::nullopt;
    const std::optional<QByteArray> checkValue = lengthPrefixed(data, 4 + n);
    if (!checkValue)
        return std::nullopt;
    TextDictionary d;
    d["randomKey"] = UtilPrefix::byteArray2Hex(data.mid(4, n));
    d["randomKeyCheckValue"] = UtilPrefix::byteArray2Hex(*checkValue);
    return d;
}

bool UpdateFirmware::sendParts(Vpos& pos, const QByteArray& image) {
    for (qsizetype o = 0; o < image.size(); o += ImagePartBytes) {
        // Each part starts with its offset in units of 16 bytes: the second part, at offset 128,
        // carries 00 08. Both callers have already checked that the size is a multiple of 128, so
        // every part is full.
        const QByteArray payload = UtilPrefix::IntToHex(o / 16) + image.mid(o, ImagePartBytes);
        if (!esc->checkCmdId(exchange(pos, 0x40, 0x00, ImagePartSeconds, payload)))
            return false;
    }
    return true;
}

void UpdateFirmware::reportTransferResult(quint8 result) {
    // The two numberings differ: the reader's 3 becomes 2 and its 4 becomes 3, while a reader
    // result of 2 falls to the default and is reported as 1.
    switch (result) {
    case 0:
        esc->onRequestUpdateWorkKeyResult(0);
        break;
    case 3:
        esc->onRequestUpdateWorkKeyResult(2);
        break;
    case 4:
        esc->onRequestUpdateWorkKeyResult(3);
        break;
    // 1 and any result the reader has no word for: a plain failure, so the
    // caller is never left waiting.
    default:
        esc->onRequestUpdateWorkKeyResult(1);
        break;
    }
}

void UpdateFirmware::doUpdateFrimware(Vpos& pos, const QByteArray& image) {
    // An empty image would report success having sent nothing.
    if (image.isEmpty() || image.size() % FirmwareMultiple != 0) {
        esc->onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    if (!sendParts(pos, image))
        return;
    // The finish command goes out only when every part was accepted. A 512-byte image takes four
    // parts and then this exchange, which has a much longer time-out than a part.
    const Reply reply = exchange(pos, 0x40, 0x10, FirmwareFinishSeconds, {});
    if (esc->checkCmdId(reply))
        reportTransferResult(reply->result());
}

bool UpdateFirmware::doSendPublicPacket(Vpos& pos, const QByteArray& packet) {
    if (packet.isEmpty() || packet.size() % PublicPacketMultiple != 0) {
        esc->onError(ErrorPrefix::InputInvalidFormat);
        return false;
    }
    // No finish command follows and success triggers no callback here; the caller learns it from
    // the return value.
    return sendParts(pos, packet);
}

bool UpdateFirmware::doUnPublicPacket(Vpos& pos, const QString& hex, qint64 delaySeconds) {
    const std::optional<QByteArray> data = UtilPrefix::hexToBytesStrict(hex);
    if (!data) {
        esc->onError(ErrorPrefix::InputInvalidFormat);
        return false;
    }
    const Reply reply = exchange(pos, 0x40, 0x11, delaySeconds, *data);
    if (!esc->checkCmdId(reply))
        return false;
    // The return value does not reflect this result: a reader failure is reported to the listener
    // and the method still returns true.
    reportTransferResult(reply->result());
    return true;
}

} // namespace zorv::ipos
