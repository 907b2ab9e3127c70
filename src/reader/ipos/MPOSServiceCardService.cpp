/*
 * Builds the frames for memory cards, prepaid CPU cards, chip tags and QR codes and runs them
 * against the reader. Hex arguments are decoded and measured before anything is sent, so bad input
 * ends a call without touching the connection. The synchronous card and QR calls share
 * syncCardExchange, which connects, exchanges, checks the reply and disconnects. The block-based
 * pair instead stores a result block, queues the exchange and answers through that block. An
 * accepted reply only means that the reader answered; most callers also test its result, where 0
 * is success.
 */
#include "platform/foundation/Log.h"
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos/MPOSService.h"
#include "reader/ipos/ServiceReplies.h"

namespace zorv::ipos {

namespace {
constexpr qint64 ChipTagSeconds = 20;
constexpr quint8 CardCode = 0x17;
// Largest count that fits a two-byte field; counts are compared with it before they go through
// twoBytes.
constexpr qint64 MaxCount = 0xFFFF;

QByteArray twoBytes(qint64 value) {
    return UtilPrefix::IntToHex(value);
}

// Strict hex of an exact byte count (any count for -1).
std::optional<QByteArray> hexBytes(const QString& text, qsizetype bytes = -1) {
    std::optional<QByteArray> b = UtilPrefix::hexToBytesStrict(text);
    if (b && bytes >= 0 && b->size() != bytes)
        return std::nullopt;
    return b;
}

// Decoded parts that the read and write frames have in common, held as raw bytes.
struct CardAccess {
    QByteArray kind;
    QByteArray pin;
    QByteArray address;
};

// Card kind, PIN and address as the reader takes them; none when one is not
// hex or the PIN does not fit its length byte.
std::optional<CardAccess> cardAccess(const QString& kind, const QString& pin,
                                     const QString& address) {
    const auto k = hexBytes(kind);
    const auto p = hexBytes(pin);
    const auto a = hexBytes(address);
    // The PIN is sent behind a single length byte, so 255 bytes is the most that can be described.
    // Kind and address go out without a length, and theirs is not checked.
    if (!k || !p || !a || p->size() > 0xFF)
        return std::nullopt;
    return CardAccess{*k, *p, *a};
}

// Builds the read frame: two zero bytes, kind, 0x02, business id, PIN length, PIN, a zero,
// address, read length. With a one-byte kind, a two-byte PIN and a two-byte address that is
// 2+1+1+2+1+2+1+2+2 = 14 bytes.
std::optional<QByteArray> readData(const QString& cardKind, qint64 businessId, const QString& pin,
                                   const QString& address, qint64 readLen) {
    const std::optional<CardAccess> card = cardAccess(cardKind, pin, address);
    if (!card || readLen < 0 || readLen > MaxCount)
        return std::nullopt;
    QByteArray d(2, '\0');
    d += card->kind + char(0x02) + twoBytes(businessId);
    d += char(card->pin.size()) + card->pin + char(0x00);
    d += card->address + twoBytes(readLen);
    return d;
}

// Follows the read frame up to the PIN, then adds one byte that says whether the PIN is to be
// updated. The count before the data is taken from the decoded bytes, so "A1B2" is sent with a
// count of 2.
std::optional<QByteArray> writeData(const QString& cardKind, qint64 businessId,
                                    const QString& address, const QString& data,
                                    const QString& cardPin, bool isUpdatePin) {
    const std::optional<CardAccess> card = cardAccess(cardKind, cardPin, address);
    const auto bytes = hexBytes(data);
    if (!card || !bytes || bytes->size() > MaxCount)
        return std::nullopt;
    QByteArray d(2, '\0');
    d += card->kind + char(0x02) + twoBytes(businessId);
    d += char(card->pin.size()) + card->pin + char(isUpdatePin ? 0x01 : 0x00) + char(0x00);
    d += card->address + twoBytes(bytes->size()) + *bytes;
    return d;
}
} // namespace

// Cuts the last four characters: "123456" gives "12". Texts of up to four characters give an empty
// string.
QString MPOSService::subStateCode(const QString& text) {
    return text.size() < 4 ? QString() : text.chopped(4);
}

// Gives eight hex digits, that is four bytes: 4096 becomes "00001000". Bits above the lower 32 are
// dropped and -1 becomes "ffffffff".
QString MPOSService::intToHex6(qint64 value) {
    return QStringLiteral("%1").arg(quint32(value & 0xFFFFFFFF), 8, 16, QLatin1Char('0'));
}

// Runs one exchange from connect to disconnect and returns the reply only if checkCmdId accepts
// it. It refuses to start while a connection is open or when onDoTrade2 declines, and returns
// empty then without raising a callback itself.
Reply MPOSService::syncCardExchange(quint8 code, quint8 subCode, qint64 seconds,
                                    const QByteArray& data) {
    if (!isDisconnected() || !onDoTrade2())
        return std::nullopt;
    setM_timeout(seconds);
    if (!connect())
        return std::nullopt;
    Vpos* p = pos();
    CommandDownlink command(code, subCode, seconds, data);
    // Without a reader object the reply stays empty, and checkCmdId treats it like a time-out.
    const Reply reply = p ? p->exchange(command, seconds) : Reply();
    // Card PINs and MAC keys travel in these frames.
    command.wipe();
    const bool accepted = checkCmdId(reply);
    disConnect();
    return accepted ? reply : std::nullopt;
}

// --- chip tags ---

TextDictionary MPOSService::getICCTag(qint64 source, qint64 tagCount, const QString& tagArrStr) {
    const std::optional<QByteArray> tags = hexBytes(tagArrStr);
    // The count has one byte: a larger one is refused, never sent cut.
    if (!tags || tagCount < 0 || tagCount > 0xFF || !isPosExistFlag())
        return {};
    if (!connect())
        return {};
    QByteArray data;
    data += char(0x00);
    // Only the low byte of the source is sent.
    data += char(source & 0xFF);
    data += char(0x01);
    data += char(tagCount & 0xFF);
    // An empty tag list still takes up one byte, a zero, so the frame does not end at the count.
    data += tags->isEmpty() ? QByteArray(1, '\0') : *tags;
    Vpos* p = pos();
    const Reply reply =
        p ? p->exchange(CommandDownlink(0x16, 0x51, ChipTagSeconds, data), ChipTagSeconds)
          : Reply();
    if (!checkCmdId(reply))
        return {};
    disConnect();
    return TextDictionary{{QStringLiteral("tlv"), UtilPrefix::byteArray2Hex(reply->data())}};
}

// --- memory cards ---

void MPOSService::readBusinessCard(const QString& cardKind, qint64 businessId, const QString& pin,
                                   const QString& address, qint64 readLen, qint64 timeoutSeconds,
                                   BusinessCardBlock block) {
    const std::optional<QByteArray> data = readData(cardKind, businessId, pin, address, readLen);
    if (!data) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    if (!admitBlockOperation())
        return;
    // Stored after admission, so a refused call leaves the block of an earlier operation in place.
    readBusinessCardResultBlock_.set(std::move(block));
    setM_timeout(timeoutSeconds);
    queueBlockExchange(
        CardCode, 0x40, timeoutSeconds, [data] { return data; },
        [this](const CommandUplink& reply) {
            // The block gets the reply's data in either case; the flag tells whether the result
            // was 0.
            runResultBlock(&MPOSService::readBusinessCardResultBlock_, reply.result() == 0,
                           UtilPrefix::byteArray2Hex(reply.data()));
        },
        true);
}

void MPOSService::writeBusinessCard(const QString& cardKind, qint64 businessId,
                                    const QString& address, const QString& writeData_,
                                    const QString& cardPin, bool isUpdatePin, qint64 timeoutSeconds,
                                    BusinessCardBlock block) {
    const std::optional<QByteArray> data =
        writeData(cardKind, businessId, address, writeData_, cardPin, isUpdatePin);
    if (!data) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    if (!admitBlockOperation())
        return;
    // As with the read, the block is replaced only once the operation is admitted.
    writeBusinessCardResultBlock_.set(std::move(block));
    setM_timeout(timeoutSeconds);
    queueBlockExchange(
        CardCode, 0x50, timeoutSeconds, [data] { return data; },
        [this](const CommandUplink& reply) {
            runResultBlock(&MPOSService::writeBusinessCardResultBlock_, reply.result() == 0,
                           UtilPrefix::byteArray2Hex(reply.data()));
        },
        true);
}

// Takes the same frame as readBusinessCard but waits for the answer. Malformed input returns empty
// here and raises no onError.
std::optional<QByteArray> MPOSService::syncReadBusinessCard(const QString& cardKind,
                                                            qint64 businessId, const QString& pin,
                                                            const QString& address, qint64 readLen,
                                                            qint64 timeoutSeconds) {
    const std::optional<QByteArray> data = readData(cardKind, businessId, pin, address, readLen);
    if (!data)
        return std::nullopt;
    const Reply reply = syncCardExchange(CardCode, 0x40, timeoutSeconds, *data);
    // A read the card refused hands back no data.
    if (!reply || reply->result() != 0)
        return std::nullopt;
    return reply->data();
}

// Returns 0 when the reader reports result 0. Malformed data, a missing or refused reply and any
// other result all give -1.
qint64 MPOSService::syncWriteBusinessCard(const QString& cardKind, qint64 businessId,
                                          const QString& address, const QString& writeData_,
                                          const QString& cardPin, bool isUpdatePin,
                                          qint64 timeoutSeconds) {
    const std::optional<QByteArray> data =
        writeData(cardKind, businessId, address, writeData_, cardPin, isUpdatePin);
    if (!data)
        return -1;
    const Reply reply = syncCardExchange(CardCode, 0x50, timeoutSeconds, *data);
    return reply && reply->result() == 0 ? 0 : -1;
}

// Separates the two kinds of failure: -2 means no accepted reply came, -1 that one came with a
// result other than 0. Vendor and card type are cut to their low bytes, so 256 is sent as 0.
qint64 MPOSService::syncStartPowerWithVender(qint64 vendor, qint64 cardType,
                                             qint64 timeoutSeconds) {
    QByteArray data(2, '\0');
    data += char(vendor & 0xFF);
    data += char(cardType & 0xFF);
    const Reply reply = syncCardExchange(CardCode, 0x63, timeoutSeconds, data);
    if (!reply)
        return -2;
    return reply->result() == 0 ? 0 : -1;
}

qint64 MPOSService::syncResetCard(qint64 card, qint64 type, qint64 timeoutSeconds) {
    Q_UNUSED(card);
    Q_UNUSED(type);
    Q_UNUSED(timeoutSeconds);
    return 0;
}

// --- QR code ---

bool MPOSService::syncGenerateQRCode(const QString& qrText, const QString& amount,
                                     qint64 timeoutSeconds) {
    // Counts are of the bytes sent, so multi-byte texts stay whole.
    const QByteArray qr = qrText.toUtf8();
    const QByteArray shown = amount.toUtf8();
    // The amount has a one-byte length, the QR text a two-byte one. An amount of "€5" counts as 4
    // bytes, since the euro sign takes three in UTF-8.
    if (qr.size() > MaxCount || shown.size() > 0xFF)
        return false;
    QByteArray data(2, '\0');
    data += twoBytes(qr.size()) + qr;
    data += char(shown.size()) + shown;
    // Logs the sizes and leaves the texts themselves out.
    zlog(LogArea::IPos) << "[MPOSService] QR code of" << qr.size() << "bytes, amount of"
                        << shown.size() << "bytes";
    // An accepted reply is enough here; its result is not looked at.
    return syncCardExchange(0x41, 0x80, timeoutSeconds, data).has_value();
}

// --- prepaid CPU cards ---

std::optional<TextDictionary> MPOSService::syncReadZRCPUCard(qint64 timeoutSeconds) {
    const Reply reply = syncCardExchange(CardCode, 0x60, timeoutSeconds, {});
    if (!reply || reply->result() != 0)
        return std::nullopt;
    return ServiceReplies::cpuCard(reply->data());
}

std::optional<QString> MPOSService::syncBuyGasInitializeGasV(qint64 gasVolume,
                                                             const QString& terminalNo,
                                                             qint64 timeoutSeconds) {
    const std::optional<QByteArray> terminal = hexBytes(terminalNo, 6);
    if (!terminal)
        return std::nullopt;
    // Twelve bytes: two zeros, the volume in four and the terminal in six. The decoded volume is
    // used without a test because intToHex6 yields eight hex digits for any value.
    const QByteArray data =
        QByteArray(2, '\0') + *UtilPrefix::hexToBytesStrict(intToHex6(gasVolume)) + *terminal;
    const Reply reply = syncCardExchange(CardCode, 0x61, timeoutSeconds, data);
    if (!reply || reply->result() != 0)
        return std::nullopt;
    return ServiceReplies::gasInitialisation(reply->data());
}

bool MPOSService::syncBuyGasToWriteOrdersCPUResult(const QString& cpuResult, const QString& macKey,
                                                   const QString& gasRandom,
                                                   qint64 timeoutSeconds) {
    const auto cpu = hexBytes(cpuResult, 11);
    // Not const, unlike its neighbours, because it is overwritten below.
    auto key = hexBytes(macKey, 16);
    const auto random = hexBytes(gasRandom, 12);
    if (!cpu || !key || !random)
        return false;
    // 2+11+16+12 = 41 bytes; the exact lengths demanded above keep the fields at fixed places.
    QByteArray data = QByteArray(2, '\0') + *cpu + *key + *random;
    // The frame now has its own copy of the key, so this one is cleared before the exchange, which
    // can take the whole time-out.
    key->fill('\0');
    const Reply reply = syncCardExchange(CardCode, 0x62, timeoutSeconds, data);
    // Clears the frame once the exchange has returned, whatever its outcome, as it still contains
    // the key.
    data.fill('\0');
    return reply && reply->result() == 0;
}

} // namespace zorv::ipos
