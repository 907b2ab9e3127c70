/*
 * Talks to the contact chip card through the reader: each public call builds frames under one
 * command code, exchanges them over the given Vpos and hands the outcome to the facade or the
 * caller. Single commands run in a fixed order: exchange, then the facade's checkCmdId, then
 * parsing of the reply. A batch goes through runBatch, which walks the entries by number, and
 * runEntry, which turns one entry into one or more frames. Both write into a shared Outcome, from
 * which the two public batch methods decide what to report.
 */
#include "reader/ipos-device/IccApdu.h"

#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
constexpr quint8 IccCode = 0x16;
constexpr qint64 PowerOnSeconds = 30;
constexpr qint64 PowerOffSeconds = 20;
constexpr qint64 ApduSeconds = 30;
constexpr qint64 BatchSeconds = 10;
constexpr int HeaderBytes = 7;
constexpr int BlockMultiple = 8;
const QByteArray StatusOk = QByteArray::fromHex("9000");

// The card's answer ends in its status word; 90 00 is the only success.
bool statusOk(const QByteArray& data) {
    return data.size() >= 2 && data.right(2) == StatusOk;
}
} // namespace

CardPowerReply CardPowerReply::read(const CommandUplink& reply) {
    // Status, a 10-byte KSN, the length value, then the ATR with its length.
    constexpr int AtrStart = 13;
    // Byte 0 is the status, 1 to 10 the KSN, 11 the length value passed on as atrLen, 12 the byte
    // count used for cutting, and the ATR starts at 13. With data[12] = 4 the reply must hold at
    // least 17 bytes; a shorter one reads as a failed power-on.
    const QByteArray data = reply.data();
    if (data.size() < AtrStart || data[0] == 0)
        return {};
    // The cast matters where char is signed: a length of 0x80 or more would turn negative and slip
    // past the bounds check below.
    const int atrBytes = quint8(data[12]);
    if (AtrStart + atrBytes > data.size())
        return {};
    return CardPowerReply{true, UtilPrefix::byteArray2Hex(data.mid(1, 10)),
                          UtilPrefix::byteArray2Hex(data.mid(AtrStart, atrBytes)),
                          quint8(data[11])};
}

ApduReply ApduReply::read(const CommandUplink& reply) {
    constexpr int ResponseStart = 3;
    // Byte 0 is the status, byte 1 the length value reported as it stands, byte 2 the count that
    // cuts the response out. A zero status or a count beyond the data gives the default reply with
    // ok false.
    const QByteArray data = reply.data();
    if (data.size() < ResponseStart || data[0] == 0)
        return {};
    const int responseBytes = quint8(data[2]);
    if (ResponseStart + responseBytes > data.size())
        return {};
    return ApduReply{true, UtilPrefix::byteArray2Hex(data.mid(ResponseStart, responseBytes)),
                     quint8(data[1])};
}

void IccApdu::powerOnIcc(Vpos& pos) {
    const Reply reply =
        pos.exchange(CommandDownlink(IccCode, 0x60, PowerOnSeconds), PowerOnSeconds);
    // Must come before the dereference of the reply below; when it refuses, no result callback
    // follows from here.
    if (!esc->checkCmdId(reply))
        return;
    const CardPowerReply power = CardPowerReply::read(*reply);
    esc->onReturnPowerOnIccResult(power.ok, power.ksn, power.atr, power.atrLen);
}

void IccApdu::powerOffIcc(Vpos& pos) {
    const Reply reply =
        pos.exchange(CommandDownlink(IccCode, 0x80, PowerOffSeconds), PowerOffSeconds);
    if (esc->checkCmdId(reply))
        esc->onReturnPowerOffIccResult(true);
}

void IccApdu::sendApdu(Vpos& pos, const QString& apdu) {
    const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(apdu);
    if (!bytes) {
        esc->onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    const Reply reply =
        pos.exchange(CommandDownlink(IccCode, 0x70, ApduSeconds, *bytes), ApduSeconds);
    if (!esc->checkCmdId(reply))
        return;
    // A reply that cannot be parsed is still reported, as ok false with empty text and length 0.
    const ApduReply answer = ApduReply::read(*reply);
    esc->onReturnApduResult(answer.ok, answer.apdu, answer.apduLen);
}

Reply IccApdu::VIPOSSendApdu(Vpos& pos, const QByteArray& data) {
    return pos.exchange(CommandDownlink(IccCode, 0xC0, BatchSeconds, data), BatchSeconds);
}

// An empty return always ends the batch, and the outcome tells why: `refused` for a reply the
// facade turned down, InputInvalidFormat for a bad entry, Apdu for a card status other than
// success.
std::optional<QString> IccApdu::runEntry(Vpos& pos, qint64 number, const QStringList& entry,
                                         Outcome& outcome) {
    const auto bad = [&outcome]() -> std::optional<QString> {
        outcome.error = ErrorPrefix::InputInvalidFormat;
        return std::nullopt;
    };
    if (entry.size() != 3)
        return bad();
    const std::optional<QByteArray> type = UtilPrefix::hexToBytesStrict(entry[0]);
    const std::optional<QByteArray> header = UtilPrefix::hexToBytesStrict(entry[1]);
    const std::optional<QByteArray> data = UtilPrefix::hexToBytesStrict(entry[2]);
    // The shape of the entry is checked before its first frame, so a malformed one sends nothing.
    if (!type || type->size() != 1 || !header || header->size() != HeaderBytes || !data ||
        data->isEmpty())
        return bad();
    const quint8 kind = quint8((*type)[0]);
    // Nine bytes open every frame of the entry: the type, the seven header bytes and 0x80.
    const QByteArray prefix = *type + *header + QByteArray(1, char(0x80));

    // Sends one frame; none when the facade's check refused the reply.
    const auto send = [&](const QByteArray& frameData) -> std::optional<QByteArray> {
        const Reply reply = VIPOSSendApdu(pos, frameData);
        if (!esc->checkCmdId(reply)) {
            outcome.refused = true;
            return std::nullopt;
        }
        return reply->data();
    };
    // The card said no: its whole answer is the entry's result.
    const auto cardRefused = [&](const QByteArray& reply) -> std::optional<QString> {
        outcome.error = ErrorPrefix::Apdu;
        outcome.results.insert(QString::number(number), UtilPrefix::byteArray2Hex(reply));
        return std::nullopt;
    };

    switch (kind) {
    case 0xFE: {
        // The data goes out as given and the whole reply is the result, status word included. The
        // status is not examined, so a card error here does not stop the batch.
        const std::optional<QByteArray> reply = send(prefix + *data);
        if (!reply)
            return std::nullopt;
        return UtilPrefix::byteArray2Hex(*reply);
    }
    case 0x13:
    case 0x14: {
        // Lc is one byte: a longer block is refused, never sent cut.
        if (data->size() % BlockMultiple != 0 || data->size() > 0xFF)
            return bad();
        // Sixteen data bytes make a frame of 30: nine of prefix, four command bytes, the length
        // 0x10 and the data. Given the multiple of eight, the longest block is 248 bytes.
        const std::optional<QByteArray> reply =
            send(prefix + QByteArray::fromHex("80FA0000") + char(data->size()) + *data);
        if (!reply)
            return std::nullopt;
        if (!statusOk(*reply))
            return cardRefused(*reply);
        // statusOk has proved that at least two bytes are there, which chopped(2) requires.
        return UtilPrefix::byteArray2Hex(reply->chopped(2));
    }
    case 0x15: {
        if (data->size() % BlockMultiple != 0)
            return bad();
        // A zero block goes ahead of the data before it is cut up. 128 data bytes become 136 and
        // travel as chunks of 128 and 8, the first marked 0x05 and the second 0x01. Since
        // ChunkBytes is itself a multiple of eight, each chunk is too.
        const QByteArray padded = QByteArray(BlockMultiple, '\0') + *data;
        QByteArray last;
        for (qsizetype offset = 0; offset < padded.size(); offset += ChunkBytes) {
            const QByteArray chunk = padded.mid(offset, ChunkBytes);
            QByteArray frameData = prefix + QByteArray::fromHex("80FA");
            frameData += char(offset == 0 ? 0x05 : 0x01);
            frameData += '\0';
            frameData += char(chunk.size());
            frameData += chunk;
            const std::optional<QByteArray> reply = send(frameData);
            if (!reply)
                return std::nullopt;
            if (!statusOk(*reply))
                return cardRefused(*reply);
            // Answers to earlier chunks are checked for their status and then dropped; the result
            // comes from the final one.
            last = reply->chopped(2);
        }
        // The final answer must be exactly one block without its status word; its first four bytes
        // become the result, eight hex digits.
        if (last.size() != BlockMultiple)
            return bad();
        return UtilPrefix::byteArray2Hex(last.left(4));
    }
    default:
        return bad();
    }
}

IccApdu::Outcome IccApdu::runBatch(Vpos& pos, const ApduBatch& batch) {
    Outcome outcome;
    for (qint64 n = 1; n <= batch.size(); ++n) {
        // Numbers must run from 1 without a gap. With keys 1 and 3 the size is 2, so entry 1 is
        // sent before the missing 2 ends the batch.
        const auto it = batch.constFind(n);
        if (it == batch.constEnd()) {
            outcome.error = ErrorPrefix::InputInvalidFormat;
            return outcome;
        }
        apduS_ = *it;
        const std::optional<QString> result = runEntry(pos, n, *it, outcome);
        if (!result)
            return outcome;
        outcome.results.insert(QString::number(n), *result);
    }
    return outcome;
}

void IccApdu::DoVIPOSBatchSendApdu(Vpos& pos, const ApduBatch& batch) {
    const Outcome outcome = runBatch(pos, batch);
    if (outcome.refused)
        return;
    if (outcome.error) {
        esc->onError(*outcome.error);
        // After a card refusal the results follow the error: the finished entries plus the card's
        // raw answer under the failing number. After bad input the error stands alone.
        if (*outcome.error != ErrorPrefix::Apdu)
            return;
    }
    esc->onReturnBatchSendAPDUResult(outcome.results);
}

TextDictionary IccApdu::synDoVIPOSBatchSendApdu(Vpos& pos, const ApduBatch& batch) {
    Outcome outcome = runBatch(pos, batch);
    // The caller can't tell a failed batch from an empty one by the return value, and onError is
    // not called from here.
    if (outcome.refused || outcome.error)
        return {};
    return outcome.results;
}

} // namespace zorv::ipos
