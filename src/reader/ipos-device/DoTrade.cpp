/*
 * Builds the data fields of the reader's trade and PIN commands, sends them over a Vpos and turns
 * the replies into events on the facade. Both doTrade overloads build their data first, report a
 * build error without sending, and otherwise hand the reply to checkDoTradeResult. That method
 * follows interim replies, waits through bad swipes and picks a parser by the status byte. PIN
 * entry goes through its own build, send, check and parse steps and yields no trade result.
 */
#include "reader/ipos-device/DoTrade.h"

#include "platform/foundation/Log.h"
#include "reader/ipos-device/ReplyFieldReader.h"
#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
constexpr quint8 TradeCode = 0x16;
constexpr quint8 PollCardSubCode = 0x20;
constexpr quint8 MacTradeCode = 0x10;
constexpr quint8 MacTradeSubCode = 0x10;
constexpr quint8 PinCode = 0x10;
constexpr quint8 PinEntrySubCode = 0x70;
constexpr qint64 PinSeconds = 60;
// Bytes of MAC at the end of a protected reply; parseMacProtected cuts them off before it reads
// fields.
constexpr int MacSize = 8;

// Trade results of onDoTradeResult.
constexpr qint64 TradeNoCardData = 0;
// These numbers go to the listener and differ from the reader's own codes below: a bad swipe
// arrives as status 2 and is reported as 3, a chip card arrives as kind 1 and is reported as 2.
constexpr qint64 TradeSwiped = 1;
constexpr qint64 TradeChipCard = 2;
constexpr qint64 TradeBadSwipe = 3;

// The kind is byte 0 of the reply's data, the status codes that follow are byte 1.
constexpr quint8 KindChip = 1;
constexpr quint8 StatusBadSwipe = 2;
constexpr quint8 StatusNoCardData = 3;

// Builds a data field of length-prefixed parts; the first part too long for
// its length byte, or the first malformed hex text, stops it.
class FieldWriter {
public:
    // Keeps the low eight bits only, so 300 would go out as 44.
    void byte(qint64 value) { data_.bytes.append(char(value & 0xFF)); }
    void raw(const QByteArray& bytes) { data_.bytes.append(bytes); }
    // Writes one length byte, then the content: the bytes 41 42 43 become 03 41 42 43. An overlong
    // field is still appended, but the recorded error makes result() drop everything.
    void field(const QByteArray& bytes) {
        if (bytes.size() > 255)
            fail(ErrorPrefix::InputOutOfRange);
        byte(bytes.size());
        raw(bytes);
    }
    void hexField(const QString& text) { field(hex(text)); }
    // Malformed text records the error and yields no bytes, so callers can carry on building
    // without a check after each field.
    QByteArray hex(const QString& text) {
        const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(text);
        if (!bytes)
            fail(ErrorPrefix::InputInvalidFormat);
        return bytes.value_or(QByteArray());
    }
    // Keeps the first error; later ones do not replace it.
    void fail(ErrorPrefix error) {
        if (data_.ok())
            data_.error = error;
    }
    // Clears the bytes on error, so a half-built field never leaves the writer.
    CommandData result() {
        if (!data_.ok())
            data_.bytes.clear();
        return data_;
    }

private:
    CommandData data_;
};

// Maps kinds 3, 4 and 5 to results 7, 8 and 9; other kinds keep the result the caller passes in.
qint64 tradeResultOfKind(quint8 kind, qint64 otherwise) {
    switch (kind) {
    case 3:
        return 7;
    case 4:
        return 8;
    case 5:
        return 9;
    default:
        return otherwise;
    }
}

QString decimal(quint8 value) {
    return QString::number(value);
}
} // namespace

// --- poll-card trade ---

CommandData DoTrade::pollCardData(const PollCardTerms& t) {
    // The order of the writes is the layout of the command, so a field cannot be moved or left out
    // without shifting the ones after it.
    FieldWriter w;
    w.field(UtilPrefix::stringFormatTAscii(t.amount));
    // Modes 0 to 6 go out as 1 to 7. Anything else goes out as 3, the same value the default mode
    // 2 gives.
    w.byte(t.cardTradeMode >= 0 && t.cardTradeMode <= 6 ? t.cardTradeMode + 1 : 3);
    w.hexField(t.amtIcon);
    w.byte(esc->doTradeMode() == 1 ? 1 : 0);
    w.hexField(t.terminalTime);
    w.hexField(t.random);
    w.field(UtilPrefix::stringFormatTAscii(t.extra));
    w.byte(t.keyIndex);
    w.byte(esc->posInputAmountFlag() ? 1 : 0);
    // Both amount flags hold for one command: they are reset here even if a later field fails, so
    // call this once per trade.
    esc->setPosInputAmountFlag(false);
    w.byte(esc->posDisplayAmountFlag() ? 1 : 0);
    esc->setPosDisplayAmountFlag(true);
    const QByteArray type = w.hex(t.transactionType);
    // Only the first byte of the type is sent, without a length byte; an empty type goes out as
    // 01.
    w.byte(type.isEmpty() ? 0x01 : quint8(type[0]));
    const std::optional<QByteArray> currency = UtilPrefix::tradeCurrencyBytes(t.currencyCode);
    if (!currency)
        w.fail(ErrorPrefix::InputInvalidFormat);
    // Always two bytes with no length prefix. The zeros only fill the gap after a failure, when
    // result() discards the data anyway.
    w.raw(currency.value_or(QByteArray(2, '\0')));
    w.hexField(t.customDisplay);
    return w.result();
}

// The time-out is used twice: it is written into the command and it limits the exchange on this
// side.
Reply DoTrade::EmvPolCard(Vpos& pos, const QByteArray& data, qint64 timeoutSeconds) {
    // The cardholder is asked for the card once the reader has been told to read it.
    return pos.exchange(CommandDownlink(TradeCode, PollCardSubCode, timeoutSeconds, data),
                        timeoutSeconds, [this] { esc->onRequestWaitingUser(); });
}

bool DoTrade::doTrade(Vpos& pos, const PollCardTerms& terms) {
    const CommandData data = pollCardData(terms);
    if (!data.ok()) {
        zlog(LogArea::IPos) << "[DoTrade] poll-card command not sent, error" << qint64(*data.error);
        esc->onError(*data.error);
        return true;
    }
    return checkDoTradeResult(pos, EmvPolCard(pos, data.bytes, terms.timeoutSeconds));
}

// --- MAC-protected trade ---

CommandData DoTrade::macTradeData(qint64 tradeMode, const QString& random, const QString& amount,
                                  const QString& extra) {
    // The MAC covers the mode byte and the three length-prefixed texts, and is appended last. Mode
    // 1 with random "12" and empty amount and extra gives 01 02 31 32 00 00, followed by the MAC
    // over those six bytes.
    FieldWriter w;
    w.byte(tradeMode);
    w.field(random.toUtf8());
    w.field(amount.toUtf8());
    w.field(extra.toUtf8());
    CommandData data = w.result();
    if (!data.ok())
        return data;
    const std::optional<QByteArray> mac = Packet::calMac(data.bytes, data.bytes.size());
    if (!mac)
        return CommandData{{}, ErrorPrefix::Mac};
    data.bytes.append(*mac);
    return data;
}

Reply DoTrade::doTradeEx(Vpos& pos, const QByteArray& data, qint64 timeoutSeconds) {
    return pos.exchange(CommandDownlink(MacTradeCode, MacTradeSubCode, timeoutSeconds, data),
                        timeoutSeconds);
}

// Same flow as the poll-card overload, but the data carries a MAC and onRequestWaitingUser is not
// raised while the reader waits.
bool DoTrade::doTrade(qint64 tradeMode, const QString& random, const QString& amount,
                      const QString& extra, qint64 timeoutSeconds, Vpos& pos) {
    const CommandData data = macTradeData(tradeMode, random, amount, extra);
    if (!data.ok()) {
        zlog(LogArea::IPos) << "[DoTrade] trade command not sent, error" << qint64(*data.error);
        esc->onError(*data.error);
        return true;
    }
    return checkDoTradeResult(pos, doTradeEx(pos, data.bytes, timeoutSeconds));
}

// --- the reader's answer ---

bool DoTrade::checkDoTradeResult(Vpos& pos, Reply reply) {
    // The reply is dereferenced from here on, so every reply, including each one fetched later,
    // has to pass checkCmdId first.
    if (!esc->checkCmdId(reply))
        return true;
    // An interim answer carries no card data yet, so the real one is fetched with inquireResult.
    // 0x41 is tried before 0x42, so a 0x41 followed by a 0x42 leads to two inquiries.
    for (const quint8 interim : {quint8(0x41), quint8(0x42)}) {
        if (reply->commandID() != interim)
            continue;
        reply = esc->inquireResult(pos);
        if (!esc->checkCmdId(reply))
            return true;
    }
    if (reply->result() != 0) {
        esc->onError(ErrorPrefix::Timeout);
        return true;
    }
    // False keeps the trade open, because the EMV run follows a chip card. The same test inside
    // the loop serves replies fetched after a bad swipe.
    if (reply->getByte(0) == KindChip) {
        esc->onDoTradeResult(TradeChipCard, {});
        return false;
    }
    // Starts as 1 (swiped) unless the kind is 3, 4 or 5.
    qint64 tradeResult = tradeResultOfKind(reply->getByte(0), TradeSwiped);
    for (;;) {
        const quint8 kind = reply->getByte(0);
        const quint8 status = reply->getByte(1);
        if (status == StatusBadSwipe && kind <= 2) {
            // The reader keeps waiting for a better swipe; so does the trade,
            // until the trade flag is cleared from outside.
            esc->onDoTradeResult(TradeBadSwipe, {});
            reply = esc->inquireResult(pos);
            if (!esc->checkCmdId(reply))
                return true;
            // With the flag still set, the new reply is judged from the top of the loop. Otherwise
            // it is dropped and false says that the trade was stopped from outside.
            if (esc->isTradeFlag())
                continue;
            return false;
        }
        if (reply->result() != 0) {
            esc->onError(ErrorPrefix::Timeout);
            return true;
        }
        if (kind == KindChip) {
            esc->onDoTradeResult(TradeChipCard, {});
            return false;
        }
        // Uses the kind of the latest reply: after a bad swipe of kind 0, a reply of kind 4
        // changes the result from 1 to 8.
        tradeResult = tradeResultOfKind(kind, tradeResult);
        // The status byte decides the layout of the rest of the reply, so each parser must only
        // see the statuses listed for it.
        if (status == StatusNoCardData)
            esc->onDoTradeResult(TradeNoCardData, {});
        else if (status == 0x01 || status == 0x11 || status == 0x17)
            doCheckCardResult_qf(tradeResult, *reply);
        else if (status == 0x20)
            doCheckCardResult_hh(tradeResult, *reply);
        else
            doCheckCardResult(tradeResult, *reply);
        return true;
    }
}

void DoTrade::doCheckCardResult(qint64 tradeResult, const CommandUplink& reply) {
    esc->onDoTradeResult(tradeResult, parseStandard(reply));
}

// A failed MAC check is reported as an error in place of a trade result, and no card field reaches
// the listener. The trade still counts as over.
void DoTrade::doCheckCardResult_qf(qint64 tradeResult, const CommandUplink& reply) {
    const std::optional<TextDictionary> dict = parseMacProtected(reply);
    if (!dict) {
        zlog(LogArea::IPos) << "[DoTrade] card data refused: MAC missing or wrong";
        esc->onError(ErrorPrefix::Mac);
        return;
    }
    esc->onDoTradeResult(tradeResult, *dict);
}

void DoTrade::doCheckCardResult_hh(qint64 tradeResult, const CommandUplink& reply) {
    esc->onDoTradeResult(tradeResult, parseCompact(reply));
}

TextDictionary DoTrade::parseStandard(const CommandUplink& reply) {
    // Reading starts at 2, behind the kind and status bytes. Fields are then taken in the order
    // they arrive.
    ReplyFieldReader r(reply, 2);
    TextDictionary d;
    d["encTrack1"] = r.hexField();
    d["encTrack2"] = r.hexField();
    d["encTrack3"] = r.hexField();
    for (const char* key : {"formatID", "maskedPAN", "expiryDate", "serviceCode", "cardholderName"})
        d[QLatin1String(key)] = r.asciiField();
    for (const char* key : {"pinblock", "trackksn", "pinKsn"})
        d[QLatin1String(key)] = r.hexField();
    // The trailing groups are optional. Each is tested once and then read as a whole; a missing
    // group leaves its keys present with empty text.
    const bool randoms = r.hasMore();
    d["trackRandomNumber"] = randoms ? r.hexField() : QString();
    d["pinRandomNumber"] = randoms ? r.hexField() : QString();
    const bool psam = r.hasMore();
    d["psamNo"] = psam ? r.asciiField() : QString();
    for (const char* key : {"track1Length", "track2Length", "track3Length"})
        d[QLatin1String(key)] = psam ? decimal(quint8(r.take(1)[0])) : QString();
    d["encPAN"] = r.hasMore() ? r.hexField() : QString();
    // Joins tracks 2 and 3 only; track 1 is not part of it.
    d["encTracks"] = d["encTrack2"] + d["encTrack3"];
    d["ksn"] = QString();
    d["partialTrack"] = QString();
    return d;
}

std::optional<TextDictionary> DoTrade::parseMacProtected(const CommandUplink& reply) {
    const int n = reply.length();
    if (n < MacSize)
        return std::nullopt;
    // The last 8 bytes must equal the MAC over all bytes before them: in a reply of 100 bytes,
    // bytes 0 to 91 are covered and 92 to 99 are compared.
    const QByteArray data = reply.getBytes(0, n);
    const std::optional<QByteArray> mac = Packet::calMac(data, n - MacSize);
    if (!mac || *mac != data.right(MacSize))
        return std::nullopt;
    // The MAC is no part of the fields: reads stop short of it.
    ReplyFieldReader r(data.left(n - MacSize));
    // Byte 2 is the length t of the track block, and the fixed-size blocks behind it move with it.
    // With t = 24, trackblock is bytes 2 to 26 including its length byte, pinblock 27 to 38,
    // psamId 39 to 46, posId 47 to 56, macblock 57 to 64, and the length-prefixed fields start at
    // 65.
    const int t = r.byte(2);
    TextDictionary d;
    d["trackblock"] = UtilPrefix::byteArray2Hex(r.bytes(2, 1 + t));
    d["pinblock"] = UtilPrefix::byteArray2Hex(r.bytes(3 + t, 12));
    d["psamId"] = UtilPrefix::byteArray2Hex(r.bytes(15 + t, 8));
    d["posId"] = UtilPrefix::byteArray2Hex(r.bytes(23 + t, 10));
    d["macblock"] = UtilPrefix::byteArray2Hex(r.bytes(33 + t, 8));
    r.skip(41 + t);
    for (const char* key : {"formatID", "maskedPAN", "expiryDate", "serviceCode", "cardholderName"})
        d[QLatin1String(key)] = r.asciiField();
    d["activateCode"] = r.hasMore() ? r.hexField() : QString();
    return d;
}

TextDictionary DoTrade::parseCompact(const CommandUplink& reply) {
    ReplyFieldReader r(reply);
    // Here x counts the track block and the 4-byte random number together, and trackblock leaves
    // out the length byte. With x = 28, trackblock is bytes 3 to 26, the random number 27 to 30,
    // posId 31 to 40, psamId 41 to 48, macblock 49 to 56, and the length-prefixed fields start at
    // 57. Note that posId comes before psamId, the reverse of parseMacProtected.
    const int x = r.byte(2);
    TextDictionary d;
    d["trackblock"] = UtilPrefix::byteArray2Hex(r.bytes(3, x - 4));
    d["trackRandomNumber"] = UtilPrefix::byteArray2Hex(r.bytes(x - 1, 4));
    d["posId"] = UtilPrefix::byteArray2Hex(r.bytes(x + 3, 10));
    d["psamId"] = UtilPrefix::byteArray2Hex(r.bytes(x + 13, 8));
    d["macblock"] = UtilPrefix::byteArray2Hex(r.bytes(x + 21, 8));
    r.skip(x + 29);
    d["pinblock"] = r.hexField();
    for (const char* key : {"formatID", "maskedPAN", "expiryDate", "serviceCode", "cardholderName"})
        d[QLatin1String(key)] = r.asciiField();
    // The track lengths are single bytes without a prefix, reported as decimal text.
    for (const char* key : {"track1Length", "track2Length", "track3Length"})
        d[QLatin1String(key)] = decimal(quint8(r.take(1)[0]));
    return d;
}

// --- PIN entry on the reader ---

CommandData DoTrade::pinEntryData(const QString& pinTransData) {
    FieldWriter w;
    w.byte(0x06);
    w.field(UtilPrefix::stringFormatTAscii(pinTransData));
    w.byte(0x00);
    return w.result();
}

Reply DoTrade::getPin(Vpos& pos, const QByteArray& data) {
    return pos.exchange(CommandDownlink(PinCode, PinEntrySubCode, PinSeconds, data), PinSeconds);
}

// A build error or a failed reply check ends the call before any PIN result is reported.
void DoTrade::doGetPin(Vpos& pos, const QString& pinTransData) {
    const CommandData data = pinEntryData(pinTransData);
    if (!data.ok()) {
        esc->onError(*data.error);
        return;
    }
    Reply reply = getPin(pos, data.bytes);
    if (!esc->checkCmdId(reply))
        return;
    // A 0x41 is an interim answer here too; one inquiry fetches the reply that is parsed.
    if (reply->commandID() == 0x41) {
        reply = esc->inquireResult(pos);
        if (!esc->checkCmdId(reply))
            return;
    }
    esc->onReturnGetPinResult(parsePin(*reply));
}

TextDictionary DoTrade::parsePin(const CommandUplink& reply) {
    // Skips byte 0; the two length-prefixed fields follow it.
    ReplyFieldReader r(reply, 1);
    TextDictionary d;
    d["pinKsn"] = r.hexField();
    d["pinBlock"] = r.hexField();
    return d;
}

} // namespace zorv::ipos
