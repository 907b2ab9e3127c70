/*
 * Loads keys into the reader, computes MACs and starts firmware updates. Requests assemble a hex
 * payload and pass it to queuePayload, which stores payload and time-out and calls onDoTrade; the
 * do... bodies decode the stored payload and hand it to uf_. The NoCheck variants go through
 * runNow instead and call uf_ at once on the current reader. Payload, time-out, MAC type and step
 * are single fields shared by these operations, so they must be set before onDoTrade and left
 * alone until the body has read them.
 */
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos/KeyPayload.h"
#include "reader/ipos/MPOSService.h"

namespace zorv::ipos {

namespace {
constexpr qint64 KeySeconds = 5;
// Key indices the reader keeps; the double MAC also knows one more.
constexpr qint64 KeySlots = 5;

// Kept in mType_ so that doCalculateMac can tell the kinds apart, since all three are queued with
// request 14.
enum MacType : qint64 { MacKeyEncryptType = 0, MacDouble = 1, MacSingle = 2 };

// PIN, track and MAC pairs: each a length byte, then key and check value
// when the key is given.
KeyPayload workKeys(const QString& pinKey, const QString& pinKeyCheck, const QString& trackKey,
                    const QString& trackKeyCheck, const QString& macKey,
                    const QString& macKeyCheck) {
    // A key of 32 digits with a check value of 16 gives a length of (32+16)/2 = 24. A pair without
    // a key becomes a zero length, and its check value is ignored.
    KeyPayload p;
    for (const auto& [key, check] :
         {std::pair{pinKey, pinKeyCheck}, std::pair{trackKey, trackKeyCheck},
          std::pair{macKey, macKeyCheck}}) {
        if (key.isEmpty())
            p.L(0);
        else
            p.L((key.size() + check.size()) / 2).hex(key).hex(check);
    }
    return p;
}

// Passes hex text whose digit count is one of those listed; {16, 24} means 8 or 12 bytes.
bool isHexOfDigits(const QString& data, std::initializer_list<qsizetype> digits) {
    return std::find(digits.begin(), digits.end(), data.size()) != digits.end() &&
           KeyPayload::isHex(data);
}
} // namespace

// --- payload plumbing ---

void MPOSService::queuePayload(const QString& payload, bool ok, qint64 timeoutSeconds,
                               qint64 requestKind) {
    if (!ok) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setM_timeout(timeoutSeconds);
    setM_updateFirmware(payload);
    onDoTrade(requestKind);
}

// Runs a command before returning, on the reader as it is: it neither connects nor asks whether an
// operation is under way. That the command finishes within the call is what lets callers capture
// their locals by reference.
void MPOSService::runNow(const std::function<void(Vpos&, const QByteArray&)>& command,
                         const QString& payload, bool ok) {
    const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(payload);
    if (!ok || !bytes) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setM_updateFirmware(payload);
    Vpos* p = pos();
    // Input errors are reported first, so this answer means that the payload was fine and only the
    // reader is missing.
    if (!p) {
        onRequestNoMposDetected();
        return;
    }
    command(*p, *bytes);
}

// Decodes a stored payload for a body. A payload that is not hex is reported as Unknown here, so
// bodies simply stop on an empty result.
std::optional<QByteArray> MPOSService::payloadBytes(const QString& hex) {
    std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(hex);
    if (!bytes)
        onError(ErrorPrefix::Unknown);
    return bytes;
}

// --- work keys ---

void MPOSService::udpateWorkKey(const QString& hex) {
    if (!isDisconnected())
        return;
    // The payload comes ready made, so it is only checked for hex. Passing m_timeout() keeps the
    // current time-out as it is.
    queuePayload(hex, KeyPayload::isHex(hex), m_timeout(), 4);
}

void MPOSService::udpateWorkKey(const QString& workKey, const QString& workKeyCheckValue) {
    // A check value of 8 digits is padded to 16: "A1B2C3D4" becomes "A1B2C3D400000000". Other
    // lengths are passed on unchanged.
    const QString check = workKeyCheckValue.size() == 8
                              ? workKeyCheckValue + QStringLiteral("00000000")
                              : workKeyCheckValue;
    // The same key serves as PIN and track key, and the MAC pair stays empty.
    udpateWorkKey(workKey, check, workKey, check, QString(), QString());
}

void MPOSService::udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck,
                                const QString& trackKey, const QString& trackKeyCheck,
                                const QString& macKey, const QString& macKeyCheck) {
    if (!isDisconnected())
        return;
    const KeyPayload p =
        workKeys(pinKey, pinKeyCheck, trackKey, trackKeyCheck, macKey, macKeyCheck);
    // This form appends no key index, so its payload is shorter than that of the indexed forms,
    // although both use request 13.
    queuePayload(p.text(), p.ok(), KeySeconds, 13);
}

void MPOSService::udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck,
                                const QString& trackKey, const QString& trackKeyCheck,
                                const QString& macKey, const QString& macKeyCheck,
                                qint64 keyIndex) {
    udpateWorkKey(pinKey, pinKeyCheck, trackKey, trackKeyCheck, macKey, macKeyCheck, keyIndex,
                  KeySeconds);
}

void MPOSService::udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck,
                                const QString& trackKey, const QString& trackKeyCheck,
                                const QString& macKey, const QString& macKeyCheck, qint64 keyIndex,
                                qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    KeyPayload p = workKeys(pinKey, pinKeyCheck, trackKey, trackKeyCheck, macKey, macKeyCheck);
    p.I(keyIndex);
    // Indices up to 4 pass the comparison and 5 is refused. Anything else wrong with the payload
    // is left to p.ok().
    queuePayload(p.text(), p.ok() && keyIndex < KeySlots, timeoutSeconds, 13);
}

// Adds a transfer key, which is kept in a field of its own next to the work keys.
// doUpdateFirmwareTskZZ reads the two fields back together.
void MPOSService::udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck,
                                const QString& trackKey, const QString& trackKeyCheck,
                                const QString& macKey, const QString& macKeyCheck,
                                const QString& transKey, const QString& transKeyCheck,
                                qint64 keyIndex, qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    KeyPayload work = workKeys(pinKey, pinKeyCheck, trackKey, trackKeyCheck, macKey, macKeyCheck);
    work.I(keyIndex);
    KeyPayload transfer;
    // Without a transfer key a zero length is sent. With one, the length covers key and check
    // value together.
    if (transKey.isEmpty())
        transfer.L(0);
    else
        transfer.L(KeyPayload::bytesOf(transKey) + KeyPayload::bytesOf(transKeyCheck))
            .hex(transKey)
            .hex(transKeyCheck);
    // Both payloads are judged before either is stored, so a bad transfer key does not leave new
    // work keys behind. A transfer key must come with a check value.
    const bool ok = work.ok() && transfer.ok() && keyIndex < KeySlots &&
                    (transKey.isEmpty() || !transKeyCheck.isEmpty());
    if (!ok) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setM_transferKeyStr(transfer.text());
    queuePayload(work.text(), true, timeoutSeconds, 27);
}

// Builds and stores the work-key payload but starts nothing and leaves the time-out alone. On
// false the stored payload is unchanged.
bool MPOSService::setWorkKeyStr(const QString& pinKey, const QString& pinKeyCheck,
                                const QString& trackKey, const QString& trackKeyCheck,
                                const QString& macKey, const QString& macKeyCheck,
                                qint64 keyIndex) {
    KeyPayload p = workKeys(pinKey, pinKeyCheck, trackKey, trackKeyCheck, macKey, macKeyCheck);
    p.I(keyIndex);
    if (!p.ok()) {
        onError(ErrorPrefix::InputInvalidFormat);
        return false;
    }
    setM_updateFirmware(p.text());
    return true;
}

// --- master key ---

void MPOSService::setMasterKey(const QString& key, const QString& checkValue) {
    if (!isDisconnected())
        return;
    KeyPayload p;
    p.hex(key).hex(checkValue);
    queuePayload(p.text(), p.ok(), KeySeconds, 19);
}

void MPOSService::setMasterKey(const QString& key, const QString& checkValue, qint64 keyIndex) {
    setMasterKey(key, checkValue, keyIndex, KeySeconds);
}

void MPOSService::setMasterKey(const QString& key, const QString& checkValue, qint64 keyIndex,
                               qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    KeyPayload p;
    p.hex(key).hex(checkValue).I(keyIndex);
    // The index follows key and check value and has to be below 5; the form without an index sends
    // the two alone.
    queuePayload(p.text(), p.ok() && keyIndex < KeySlots, timeoutSeconds, 19);
}

// --- MACs ---

void MPOSService::MacKeyEncrypt(const QString& data) {
    if (!isDisconnected())
        return;
    // Set before queuing, as the body picks the algorithm from it, and after the connection test,
    // so a running MAC keeps its own type.
    mType_.store(MacKeyEncryptType);
    // Three zero bytes go before the data, so 16 digits make a payload of 11 bytes and 24 digits
    // one of 15.
    queuePayload(QStringLiteral("000000") + data, isHexOfDigits(data, {16, 24}), KeySeconds, 14);
}

// Same payload as MacKeyEncrypt, sent at once and with the caller's time-out. The limits on the
// data still hold: NoCheck refers to the connection test, which is left out.
void MPOSService::MacKeyEncryptNoCheck(const QString& data, qint64 timeoutSeconds) {
    mType_.store(MacKeyEncryptType);
    setM_timeout(timeoutSeconds);
    runNow([&](Vpos& p, const QByteArray& b) { uf_.doCalculateMac(p, b, timeoutSeconds); },
           QStringLiteral("000000") + data, isHexOfDigits(data, {16, 24}));
}

void MPOSService::calcMacSingle(const QString& data) {
    if (!isDisconnected())
        return;
    mType_.store(MacSingle);
    // Exactly 32 digits, that is 16 bytes, with no prefix and no index.
    queuePayload(data, isHexOfDigits(data, {32}), KeySeconds, 14);
}

void MPOSService::calcMacSingleNoCheck(const QString& data, qint64 timeoutSeconds) {
    mType_.store(MacSingle);
    setM_timeout(timeoutSeconds);
    runNow([&](Vpos& p, const QByteArray& b) { uf_.doSingleMac(p, b, timeoutSeconds); }, data,
           isHexOfDigits(data, {32}));
}

void MPOSService::calcMacDouble(const QString& data) {
    if (!isDisconnected())
        return;
    mType_.store(MacDouble);
    queuePayload(data, isHexOfDigits(data, {32}), KeySeconds, 14);
}

void MPOSService::calcMacDouble(const QString& data, qint64 keyIndex) {
    calcMacDouble(data, keyIndex, KeySeconds);
}

void MPOSService::calcMacDouble(const QString& data, qint64 keyIndex, qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    mType_.store(MacDouble);
    KeyPayload p;
    p.hex(data).I(keyIndex);
    // The comparison is <= here, so index 5 is accepted for the double MAC where key loading stops
    // at 4. The data alone must have 32 digits; the index is not counted.
    queuePayload(p.text(), p.ok() && data.size() == 32 && keyIndex <= KeySlots, timeoutSeconds, 14);
}

void MPOSService::calcMacDoubleNoCheck(const QString& data, qint64 keyIndex,
                                       qint64 timeoutSeconds) {
    mType_.store(MacDouble);
    setM_timeout(timeoutSeconds);
    KeyPayload p;
    p.hex(data).I(keyIndex);
    // Applies the same limits as the queued form, including index 5.
    runNow([&](Vpos& pos, const QByteArray& b) { uf_.doDoubleMac(pos, b, timeoutSeconds); },
           p.text(), p.ok() && data.size() == 32 && keyIndex <= KeySlots);
}

// --- PIN key ---

namespace {
// Two zero bytes, the index and the PIN block, shared by the queued and the direct form so that
// both send the same payload.
KeyPayload pinKeyPayload(qint64 keyIndex, const QString& pinBlock) {
    KeyPayload p;
    p.hex(QStringLiteral("0000")).I(keyIndex).hex(pinBlock);
    return p;
}
} // namespace

void MPOSService::pinKey_TDES(qint64 keyIndex, const QString& pinBlock, qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    const KeyPayload p = pinKeyPayload(keyIndex, pinBlock);
    // The block has to be 16 digits, that is 8 bytes.
    queuePayload(p.text(), p.ok() && pinBlock.size() == 16, timeoutSeconds, 25);
}

void MPOSService::pinKey_TDESNoCheck(qint64 keyIndex, const QString& pinBlock,
                                     qint64 timeoutSeconds) {
    setM_timeout(timeoutSeconds);
    const KeyPayload p = pinKeyPayload(keyIndex, pinBlock);
    runNow([&](Vpos& pos, const QByteArray& b) { uf_.doPinKey_TDES(pos, b, timeoutSeconds); },
           p.text(), p.ok() && pinBlock.size() == 16);
}

// --- RSA public key ---

void MPOSService::downloadRsaPublicKey(const QString& rid, const QString& keyIndex,
                                       const QString& keyModule, const QString& keyExponent,
                                       qint64 timeoutSeconds) {
    // The short form sends 0 as the leading value.
    downloadRsaPublicKey(0, rid, keyIndex, keyModule, keyExponent, timeoutSeconds);
}

void MPOSService::downloadRsaPublicKey(qint64 value, const QString& rid, const QString& keyIndex,
                                       const QString& keyModule, const QString& keyExponent,
                                       qint64 timeoutSeconds) {
    const qint64 moduleBytes = KeyPayload::bytesOf(keyModule);
    const qint64 exponentBytes = KeyPayload::bytesOf(keyExponent);
    KeyPayload p;
    // The order of the calls is the layout. The total in front of the module counts module,
    // exponent and four bytes more: 128 and 3 bytes give 135. Module and exponent are then each
    // preceded by their own count.
    p.W(value)
        .hex(QStringLiteral("00"))
        .I(KeyPayload::bytesOf(rid))
        .hex(rid)
        .I(KeyPayload::bytesOf(keyIndex))
        .hex(keyIndex)
        .W(moduleBytes + exponentBytes + 4)
        .W(moduleBytes)
        .hex(keyModule)
        .W(exponentBytes)
        .hex(keyExponent);
    // An empty module or exponent is refused here, because the payload could be built without
    // them.
    queuePayload(p.text(), p.ok() && !keyModule.isEmpty() && !keyExponent.isEmpty(), timeoutSeconds,
                 24);
}

// --- master-key updates ---

void MPOSService::updateMasterKey(qint64 step, const QString& rn1, const QString& rn2,
                                  const QString& masterKey, const QString& masterKeyCheck,
                                  qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    // Step 3 needs a master key; an empty check value is not refused by this test.
    const bool stepOk = step >= 1 && step <= 3 && (step != 3 || !masterKey.isEmpty());
    KeyPayload p;
    if (step == 2)
        p.lengthAndHex(rn1).lengthAndHex(rn2);
    else if (step == 3)
        p.lengthAndHex(masterKey).lengthAndHex(masterKeyCheck);
    if (!stepOk || !p.ok()) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    // Stored after the checks, so a refused call leaves the step as it was. The body passes it on
    // with the payload.
    setM_step(step);
    // The first step asks the reader for its random and carries no data of
    // its own: it sends the payload left as it is.
    queuePayload(step == 1 ? m_updateFirmware() : p.text(), true, timeoutSeconds, 26);
}

// A two-step update whose payload names the step itself: two zero bytes, index and step, then "10"
// in step 1 or the key and check value in step 2.
void MPOSService::updateMasterKeyRandom(qint64 step, const QString& keyIndex,
                                        const QString& masterKey, const QString& masterKeyCheck,
                                        qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    bool indexOk = false;
    // The index arrives as decimal text. Text that is not a number yields 0, which is why indexOk
    // and not the value decides.
    const qint64 index = keyIndex.toLongLong(&indexOk);
    const bool ok = indexOk && (step == 1 || (step == 2 && !masterKey.isEmpty()));
    KeyPayload p;
    p.hex(QStringLiteral("0000")).I(index).I(step);
    if (step == 1)
        p.hex(QStringLiteral("10"));
    else
        p.lengthAndHex(masterKey).lengthAndHex(masterKeyCheck);
    // The payload is built before the step is judged, so a wrong step or a missing key is caught
    // here and the built text is discarded.
    if (!ok || !p.ok()) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setM_step(step);
    queuePayload(p.text(), true, timeoutSeconds, 28);
}

// --- firmware ---

void MPOSService::updatePosFirmware(const QByteArray& image, const QString& address) {
    if (!isDisconnected())
        return;
    // Nothing after the header is nothing to load: refused rather than
    // reported as a finished upgrade.
    constexpr qsizetype HeaderBytes = 32;
    // 33 bytes is the smallest image accepted.
    if (image.size() <= HeaderBytes) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    if (Vpos* p = pos())
        p->setUpdateData(image);
    setDeviceAddress(address);
    onDoTrade(23);
}

// --- business bodies ---

void MPOSService::doUpdateFirmWareInfo() {
    Vpos* p = pos();
    // In these bodies the payload is decoded before the reader is tested, so a bad payload is
    // reported even when there is no reader.
    if (const auto bytes = payloadBytes(m_updateFirmware()); p && bytes)
        uf_.doUpdateFrimware(*p, *bytes);
}

void MPOSService::doUpdateFirmwareTmkZz() {
    Vpos* p = pos();
    if (const auto bytes = payloadBytes(m_updateFirmware()); p && bytes)
        uf_.doUpdateFirmware_tmk_zz(*p, *bytes, m_timeout());
}

void MPOSService::doCalculateMac() {
    Vpos* p = pos();
    const auto bytes = payloadBytes(m_updateFirmware());
    if (!p || !bytes)
        return;
    // A stored time-out of 0 stands for the default of 5 seconds.
    const qint64 seconds = m_timeout() == 0 ? KeySeconds : m_timeout();
    switch (mType()) {
    case MacKeyEncryptType:
        uf_.doCalculateMac(*p, *bytes, seconds);
        break;
    case MacDouble:
        uf_.doDoubleMac(*p, *bytes, seconds);
        break;
    case MacSingle:
        uf_.doSingleMac(*p, *bytes, seconds);
        break;
    // Reached when mType_ holds none of the three values; the listener gets an error and nothing
    // is sent.
    default:
        onError(ErrorPrefix::CmdNotAvailable);
        break;
    }
}

void MPOSService::doSetMasterKey() {
    Vpos* p = pos();
    if (const auto bytes = payloadBytes(m_updateFirmware()); p && bytes)
        uf_.doSetMasterKey(*p, *bytes, m_timeout());
}

void MPOSService::doDownloadRSAPuk() {
    Vpos* p = pos();
    if (const auto bytes = payloadBytes(m_updateFirmware()); p && bytes)
        uf_.downloadRsaPublicKey(*p, *bytes, m_timeout());
}

void MPOSService::doPinKeyTDES() {
    Vpos* p = pos();
    if (const auto bytes = payloadBytes(m_updateFirmware()); p && bytes)
        uf_.doPinKey_TDES(*p, *bytes, m_timeout());
}

void MPOSService::doSetMasterKeyRandom() {
    Vpos* p = pos();
    // The step travels beside the payload, so m_step must still be the one stored with it.
    if (const auto bytes = payloadBytes(m_updateFirmware()); p && bytes)
        uf_.doUpdateMasterKey_by_random(*p, m_step(), *bytes, m_timeout());
}

void MPOSService::doSetMasterKeyZorv() {
    Vpos* p = pos();
    if (const auto bytes = payloadBytes(m_updateFirmware()); p && bytes)
        uf_.doUpdateMasterKey_zorv(*p, m_step(), *bytes, m_timeout());
}

// Decodes the work keys first and the transfer key only if that worked and a reader is there, so a
// call raises at most one payload error.
void MPOSService::doUpdateFirmwareTskZZ() {
    Vpos* p = pos();
    const auto work = payloadBytes(m_updateFirmware());
    if (!p || !work)
        return;
    if (const auto transfer = payloadBytes(m_transferKeyStr()))
        uf_.doUpdateFirmware_tsk_zz(*p, *work, *transfer, m_timeout());
}

} // namespace zorv::ipos
