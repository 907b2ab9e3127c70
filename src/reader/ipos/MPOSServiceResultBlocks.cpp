/*
 * Runs single reader operations that each open the link, exchange a command, close the link and
 * hand the result to a block or the listener. A public method checks its input, asks
 * admitBlockOperation(), then queues the work on self_queue, so the caller does not wait for the
 * reader. Most frames go through queueBlockExchange(), while contactless and CBC-MAC work is
 * passed to nfc_ and uf_. During a trade the link is already in use, so the methods ending in _all
 * choose a variant that skips the admission step.
 */
#include "platform/foundation/Log.h"
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos/KeyPayload.h"
#include "reader/ipos/MPOSService.h"
#include "reader/ipos/ServiceReplies.h"

namespace zorv::ipos {

namespace {
constexpr int MacBlockBytes = 8;
constexpr qsizetype OneByteLength = 0xFF;

// The configuration the reader's radio module takes: 128 bytes.
QByteArray bluetoothConfig() {
    // The hex gives 30 bytes, so 30 + 23 + 1 + 74 = 128. A change to the length of one part has to
    // be made up in another.
    QByteArray packet = QByteArray::fromHex("FFFFFFFF0000002E"
                                            "000B0127FC0703300403020A02001E0127FC1A004F17");
    packet += QByteArray(23, '\0');
    packet += char(0x6E);
    packet += QByteArray(74, char(0xFF));
    return packet;
}

// Appends zeros up to the next multiple of 8: 10 bytes leave a rest of 2 and gain 6 zeros, making
// 16. Data already on a block boundary, including empty data, is returned unchanged.
QByteArray padToMacBlocks(QByteArray data) {
    if (const qsizetype rest = data.size() % MacBlockBytes)
        data.append(QByteArray(MacBlockBytes - rest, '\0'));
    return data;
}

// A length byte and the bytes; none when they do not fit one byte.
std::optional<QByteArray> counted(const QByteArray& bytes) {
    // Must come before the cast to char below, which would keep just the low eight bits: 256 would
    // be announced as 0. A size of 255 still passes.
    if (bytes.size() > OneByteLength)
        return std::nullopt;
    // "USD" in bytes becomes 03 55 53 44, and empty input becomes a single 00.
    return QByteArray(1, char(bytes.size())) + bytes;
}

std::optional<QByteArray> gb18030(const QString& text) {
    const std::optional<QByteArray> bytes =
        UtilPrefix::hexToBytesStrict(UtilPrefix::gbString(text));
    // Text that yields no bytes although it is not empty counts as a failed conversion. Empty text
    // is valid and gives an empty array.
    if (!bytes || (bytes->isEmpty() && !text.isEmpty()))
        return std::nullopt;
    return bytes;
}

} // namespace

// --- plumbing ---

void MPOSService::postResult(std::function<void()> run) {
    // The caller's block runs on its chosen callback queue, or through mainAsync when none is set.
    // Both calls return without waiting, so run has to own whatever it uses.
    if (SerialQueue* queue = cb_queue())
        queue->async(std::move(run));
    else
        mainAsync(std::move(run));
}

bool MPOSService::admitBlockOperation() {
    // The order matters: onDoTrade2() is not asked while a link is still up. Callers simply return
    // on false, before anything is queued.
    return isDisconnected() && onDoTrade2();
}

// Common path for operations made of one command and one reply. data builds the payload and answer
// handles an accepted reply; neither is called if the task ends before reaching it.
// alwaysDisconnect closes the link even when checkCmdId() rejects the reply.
void MPOSService::queueBlockExchange(quint8 code, quint8 subCode, qint64 seconds,
                                     std::function<std::optional<QByteArray>()> data,
                                     std::function<void(const CommandUplink&)> answer,
                                     bool alwaysDisconnect) {
    // Everything is captured by value because the caller's arguments are gone by the time the task
    // runs. stopping_ is read inside the task, so work queued before a stop gives up without
    // opening a link.
    self_queue->async([=, this] {
        if (stopping_.load() || !connect())
            return;
        Vpos* p = pos();
        // Called after connect(), so a payload that fails to decode has a link to close. The same
        // error covers a missing Vpos.
        const std::optional<QByteArray> bytes = data();
        if (!p || !bytes) {
            onError(ErrorPrefix::InputInvalidFormat);
            disConnect();
            return;
        }
        CommandDownlink command(code, subCode, seconds, *bytes);
        const Reply reply = p->exchange(command, seconds);
        // A PIN entry's frame names the card: it does not outlive its exchange.
        command.wipe();
        // A rejected reply never reaches answer, and the reply is dereferenced only after this
        // check. With alwaysDisconnect false, a rejection leaves the link as checkCmdId() left it.
        const bool accepted = checkCmdId(reply);
        if (accepted || alwaysDisconnect)
            disConnect();
        if (accepted)
            answer(*reply);
    });
}

// --- result runners ---

void MPOSService::onGetInputAmountResult(bool ok, const QString& amount) {
    // The block's slot is passed as a member pointer, which lets runResultBlock serve slots with
    // different signatures.
    runResultBlock(&MPOSService::inputAmountBlock_, ok, amount);
}

void MPOSService::onSetDateTimeResult(bool ok) {
    // SetResultBlock has a second, optional text argument. The three setters have no text to
    // return, so it stays empty.
    runResultBlock(&MPOSService::dateTimeBlock_, ok, std::optional<QString>());
}

void MPOSService::onSetMerchantIDResult(bool ok) {
    runResultBlock(&MPOSService::merchantIDBlock_, ok, std::optional<QString>());
}

void MPOSService::onSetTerminalIDResult(bool ok) {
    runResultBlock(&MPOSService::terminalIDBlock_, ok, std::optional<QString>());
}

void MPOSService::onReturnPowerOnNFCResult(bool ok, const std::optional<QString>& ksn,
                                           const std::optional<QString>& atr, qint64 atrMaskLen) {
    runResultBlock(&MPOSService::onPowerOnNFCResultBlock_, ok, ksn, atr, atrMaskLen);
}

void MPOSService::onReturnPowerOffNFCResult(bool ok) {
    runResultBlock(&MPOSService::onPowerOffNFCResultBlock_, ok);
}

void MPOSService::onReturnNFCApduResult(bool ok, const std::optional<QString>& apdu,
                                        qint64 apduMaskLen) {
    runResultBlock(&MPOSService::onNFCApduResultBlock_, ok, apdu, apduMaskLen);
}

void MPOSService::onCbcMacResult(const std::optional<QString>& mac) {
    runResultBlock(&MPOSService::cbcMacBlock_, mac);
}

// --- amount, date and time, identifiers ---

void MPOSService::getInputAmountWithSymbol(const QString& symbol, qint64 len, qint64 timeoutSeconds,
                                           AmountBlock block) {
    // The length counts UTF-8 bytes, not characters: a euro sign takes three. Checking here keeps
    // an oversized symbol from replacing the stored block or touching the link.
    const std::optional<QByteArray> symbolField = counted(symbol.toUtf8());
    if (!symbolField) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    inputAmountBlock_.set(std::move(block));
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // The symbol field is followed by one byte holding the low eight bits of len. The symbol "$"
    // with len 10 gives 01 24 0A.
    const QByteArray data = *symbolField + char(len & 0xFF);
    queueBlockExchange(
        0x16, 0xF0, timeoutSeconds, [data] { return data; },
        [this](const CommandUplink& reply) {
            // A nonzero result still answers the block, with false and the text "00" in place of
            // an amount.
            if (reply.result() == 0)
                onGetInputAmountResult(true, QString::fromUtf8(reply.data()));
            else
                onGetInputAmountResult(false, QStringLiteral("00"));
        },
        false);
}

void MPOSService::setSystemDateTime(const QString& dateTime, qint64 timeoutSeconds,
                                    SetResultBlock block) {
    dateTimeBlock_.set(std::move(block));
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // The text is sent as given; its format is not checked here.
    const QByteArray data = dateTime.toUtf8();
    zlog(LogArea::IPos) << "[MPOSService] date and time of" << data.size() << "bytes";
    queueBlockExchange(
        0x22, 0x00, timeoutSeconds, [data] { return data; },
        [this](const CommandUplink& reply) { onSetDateTimeResult(reply.result() == 0); }, false);
}

void MPOSService::setMerchantID(const QString& merchantId, qint64 timeoutSeconds,
                                SetResultBlock block) {
    // Bad hex is refused on the caller's thread, before the block is stored or a link opened. The
    // decoding itself happens later, in the queued task.
    if (!KeyPayload::isHex(merchantId)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    merchantIDBlock_.set(std::move(block));
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // The final true closes the link even if the reply is rejected, unlike the date and time
    // setting above.
    queueBlockExchange(
        0x21, 0x00, timeoutSeconds,
        [merchantId] { return UtilPrefix::hexToBytesStrict(merchantId); },
        [this](const CommandUplink& reply) { onSetMerchantIDResult(reply.result() == 0); }, true);
}

void MPOSService::setTerminalID(const QString& terminalId, qint64 timeoutSeconds,
                                SetResultBlock block) {
    if (!KeyPayload::isHex(terminalId)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    terminalIDBlock_.set(std::move(block));
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // Shares command code 0x21 with the merchant identifier; the subcode 0x40 instead of 0x00
    // tells the two apart.
    queueBlockExchange(
        0x21, 0x40, timeoutSeconds,
        [terminalId] { return UtilPrefix::hexToBytesStrict(terminalId); },
        [this](const CommandUplink& reply) { onSetTerminalIDResult(reply.result() == 0); }, true);
}

// --- contactless card ---

void MPOSService::powerOnNFC(qint64 unused, qint64 timeoutSeconds, PowerOnNFCBlock block) {
    Q_UNUSED(unused);
    onPowerOnNFCResultBlock_.set(std::move(block));
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // Does not use queueBlockExchange() because nfc_ takes the Vpos and carries out the command
    // itself. A missing Vpos skips the command, but the link opened here is still closed.
    self_queue->async([this, timeoutSeconds] {
        if (stopping_.load() || !connect())
            return;
        if (Vpos* p = pos())
            nfc_.powerOnNFC(*p, timeoutSeconds);
        disConnect();
    });
}

void MPOSService::powerOffNFC(qint64 timeoutSeconds, PowerOffNFCBlock block) {
    onPowerOffNFCResultBlock_.set(std::move(block));
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    self_queue->async([this, timeoutSeconds] {
        if (stopping_.load() || !connect())
            return;
        if (Vpos* p = pos())
            nfc_.powerOffNFC(*p, timeoutSeconds);
        disConnect();
    });
}

void MPOSService::sendApduByNFC(const QString& apdu, qint64 timeoutSeconds, NFCApduBlock block) {
    // An empty command is refused explicitly rather than left to isHex().
    if (apdu.isEmpty() || !KeyPayload::isHex(apdu)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    onNFCApduResultBlock_.set(std::move(block));
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    self_queue->async([this, apdu, timeoutSeconds] {
        if (stopping_.load() || !connect())
            return;
        if (Vpos* p = pos())
            nfc_.sendApdu(*p, apdu, timeoutSeconds);
        disConnect();
    });
}

// --- tracks and radio configuration, answered to the listener ---

void MPOSService::getMagneticTrackPlaintext(qint64 timeoutSeconds) {
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // Plain tracks: never logged.
    queueBlockExchange(
        0x10, 0x30, timeoutSeconds, [] { return QByteArray(); },
        [this](const CommandUplink& reply) {
            // A nonzero result and data that cannot be decoded both end as no tracks, so the
            // listener gets 3 in either case.
            const std::optional<TextDictionary> tracks =
                reply.result() == 0 ? ServiceReplies::magneticTracks(reply.data()) : std::nullopt;
            if (tracks)
                onDoTradeResult(1, *tracks);
            else
                onDoTradeResult(3, {});
        },
        true);
}

void MPOSService::updateBluetoothConfig(qint64 timeoutSeconds) {
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    self_queue->async([this, timeoutSeconds] {
        if (stopping_.load() || !connect())
            return;
        Vpos* p = pos();
        // The answer is unpacked only after the packet went out, and the same Vpos serves both
        // steps. A failed send or a missing Vpos reports 1 at once.
        if (p && uf_.doSendPublicPacket(*p, bluetoothConfig()))
            uf_.doUnPublicPacket(*p, QStringLiteral("0000"), timeoutSeconds);
        else
            onRequestUpdateWorkKeyResult(1);
        disConnect();
    });
}

// --- CBC-MAC ---

void MPOSService::queueCbcMac(qint64 keyLen, qint64 atype, qint64 otype,
                              const std::optional<QString>& hex, qint64 timeoutSeconds,
                              CbcMacBlock block) {
    if (!hex) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    if (!admitBlockOperation())
        return;
    // Stored after admission, so a refused request leaves the block of an earlier one in place.
    cbcMacBlock_.set(std::move(block));
    setM_timeout(timeoutSeconds);
    self_queue->async([this, keyLen, atype, otype, data = *hex, timeoutSeconds] {
        if (stopping_.load() || !connect())
            return;
        if (Vpos* p = pos())
            uf_.ufDoCbcMac(*p, keyLen, atype, otype, data, timeoutSeconds);
        disConnect();
    });
}

// Runs on the calling thread over the link that a trade already holds. It therefore neither asks
// for admission nor connects, and it must not disconnect, which would cut the trade off.
void MPOSService::cbcMacNow(qint64 keyLen, qint64 atype, qint64 otype,
                            const std::optional<QString>& hex, qint64 timeoutSeconds,
                            CbcMacBlock block) {
    if (!hex) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    cbcMacBlock_.set(std::move(block));
    Vpos* p = pos();
    if (!p) {
        onRequestNoMposDetected();
        return;
    }
    uf_.ufDoCbcMac(*p, keyLen, atype, otype, *hex, timeoutSeconds);
}

namespace {
// Each character one byte, zeros up to whole blocks.
QString textMacData(const QString& data) {
    // "ABC" becomes 41 42 43 and five zeros, so the result is "4142430000000000".
    return UtilPrefix::byteArray2Hex(padToMacBlocks(UtilPrefix::stringFormatTAscii(data)));
}
// Here the characters are hex digits, so "31" is the single byte 31, while textMacData() would
// turn it into 33 31. Padding comes after decoding because blocks are counted in bytes.
std::optional<QString> hexMacData(const QString& data) {
    const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(data);
    if (!bytes)
        return std::nullopt;
    return UtilPrefix::byteArray2Hex(padToMacBlocks(*bytes));
}
} // namespace

void MPOSService::cbc_mac(qint64 keyLen, qint64 atype, qint64 otype, const QString& data,
                          qint64 timeoutSeconds, CbcMacBlock block) {
    queueCbcMac(keyLen, atype, otype, textMacData(data), timeoutSeconds, std::move(block));
}

void MPOSService::cbc_mac_cn(qint64 keyLen, qint64 atype, qint64 otype, const QString& hexData,
                             qint64 timeoutSeconds, CbcMacBlock block) {
    queueCbcMac(keyLen, atype, otype, hexMacData(hexData), timeoutSeconds, std::move(block));
}

void MPOSService::cbc_macNoCheck(qint64 keyLen, qint64 atype, qint64 otype, const QString& data,
                                 qint64 timeoutSeconds, CbcMacBlock block) {
    cbcMacNow(keyLen, atype, otype, textMacData(data), timeoutSeconds, std::move(block));
}

void MPOSService::cbc_macNoCheck_cn(qint64 keyLen, qint64 atype, qint64 otype,
                                    const QString& hexData, qint64 timeoutSeconds,
                                    CbcMacBlock block) {
    cbcMacNow(keyLen, atype, otype, hexMacData(hexData), timeoutSeconds, std::move(block));
}

void MPOSService::cbc_mac_all(qint64 keyLen, qint64 atype, qint64 otype, const QString& data,
                              qint64 timeoutSeconds, CbcMacBlock block) {
    // A running trade holds the link, which the queued variant's admission would refuse, so the
    // direct one is used. The other _all methods choose by the same flag.
    if (isTradeFlag())
        cbc_macNoCheck(keyLen, atype, otype, data, timeoutSeconds, std::move(block));
    else
        cbc_mac(keyLen, atype, otype, data, timeoutSeconds, std::move(block));
}

void MPOSService::cbc_mac_cn_all(qint64 keyLen, qint64 atype, qint64 otype, const QString& hexData,
                                 qint64 timeoutSeconds, CbcMacBlock block) {
    if (isTradeFlag())
        cbc_macNoCheck_cn(keyLen, atype, otype, hexData, timeoutSeconds, std::move(block));
    else
        cbc_mac_cn(keyLen, atype, otype, hexData, timeoutSeconds, std::move(block));
}

// The timeout takes effect only during a trade; calcMacSingle() receives none. MacKeyEncrypt_all()
// behaves the same way.
void MPOSService::calcMacSingle_all(const QString& data, qint64 timeoutSeconds) {
    if (isTradeFlag())
        calcMacSingleNoCheck(data, timeoutSeconds);
    else
        calcMacSingle(data);
}

void MPOSService::MacKeyEncrypt_all(const QString& data, qint64 timeoutSeconds) {
    if (isTradeFlag())
        MacKeyEncryptNoCheck(data, timeoutSeconds);
    else
        MacKeyEncrypt(data);
}

void MPOSService::calcMacDouble_all(const QString& data, qint64 keyIndex, qint64 timeoutSeconds) {
    if (isTradeFlag())
        calcMacDoubleNoCheck(data, keyIndex, timeoutSeconds);
    else
        calcMacDouble(data, keyIndex, timeoutSeconds);
}

void MPOSService::pinKey_TDES_all(qint64 keyIndex, const QString& pin, qint64 timeoutSeconds) {
    if (isTradeFlag())
        pinKey_TDESNoCheck(keyIndex, pin, timeoutSeconds);
    else
        pinKey_TDES(keyIndex, pin, timeoutSeconds);
}

// --- PIN entry and amount confirmation on the reader ---

void MPOSService::getPin(qint64 mode, qint64 keyIndex, qint64 maxLen, const QString& typeFace,
                         const QString& cardNo, const QString& data, qint64 timeoutSeconds,
                         PinBlock block) {
    const std::optional<QByteArray> prompt = gb18030(typeFace);
    const std::optional<QByteArray> card = UtilPrefix::hexToBytesStrict(cardNo);
    const std::optional<QByteArray> extra = UtilPrefix::hexToBytesStrict(data);
    // The closing zero is part of the counted length, which leaves at most 254 bytes for the
    // prompt itself.
    const std::optional<QByteArray> promptField =
        prompt ? counted(*prompt + QByteArray(1, '\0')) : std::nullopt;
    const std::optional<QByteArray> cardField = card ? counted(*card) : std::nullopt;
    const std::optional<QByteArray> dataField = extra ? counted(*extra) : std::nullopt;
    // All three fields are checked together, so one bad field stops the request before admission
    // and no partial frame is built.
    if (!promptField || !cardField || !dataField) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // The order is fixed: two zero bytes, mode, key index, maximum length, then the prompt, card
    // and data fields. With mode 1, key index 0, maximum length 6 and the prompt "PIN", it starts
    // 00 00 01 00 06 04 50 49 4E 00.
    QByteArray frameData(2, '\0');
    frameData += char(mode & 0xFF);
    frameData += char(keyIndex & 0xFF);
    frameData += char(maxLen & 0xFF);
    frameData += *promptField + *cardField + *dataField;
    // The block travels inside the answer instead of a shared slot, so a later request cannot
    // replace it.
    queueBlockExchange(
        0x10, 0x71, timeoutSeconds, [frameData] { return frameData; },
        [this, block](const CommandUplink& reply) {
            const std::optional<TextDictionary> pin =
                reply.result() == 0 ? ServiceReplies::pinEntry(reply.data()) : std::nullopt;
            // The copies of block and pin outlive this task, and the caller's code does not hold
            // up self_queue. A refusal or an unreadable answer gives false and no dictionary.
            postResult([block, pin] {
                if (block)
                    block(pin.has_value(), pin);
            });
        },
        true);
}

void MPOSService::confirmAmount(const QString& text, qint64 timeoutSeconds, ConfirmBlock block) {
    const std::optional<QByteArray> shown = gb18030(text);
    const std::optional<QByteArray> field =
        shown ? counted(*shown + QByteArray(1, '\0')) : std::nullopt;
    if (!field) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    if (!admitBlockOperation())
        return;
    setM_timeout(timeoutSeconds);
    // The count byte covers the text and its closing zero.
    const QByteArray frameData = QByteArray(2, '\0') + *field;
    queueBlockExchange(
        0x17, 0x30, timeoutSeconds, [frameData] { return frameData; },
        [this, block](const CommandUplink& reply) {
            // The data is examined only when the result is 0. A nonzero result reaches the block
            // as false, just like an answer that does not confirm the amount.
            const bool confirmed =
                reply.result() == 0 && ServiceReplies::amountConfirmed(reply.data());
            postResult([block, confirmed] {
                if (block)
                    block(confirmed);
            });
        },
        true);
}

} // namespace zorv::ipos
