/*
 * Queries the reader's identity, key serial numbers and device state, and sets its sleep time.
 * Each do method sends its command through the matching method without the prefix, checks the
 * reply and reports through the facade. The parsers read fields strictly in the order they arrive,
 * so the order of the reads is the reply layout.
 */
#include "reader/ipos-device/GetPosInfo.h"

#include "reader/ipos-device/ReplyFieldReader.h"
#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
constexpr qint64 InfoSeconds = 5;

Reply exchange(Vpos& pos, const CommandDownlink& command, qint64 seconds) {
    return pos.exchange(command, seconds);
}

// Gives empty text for an absent field, so the key still appears in the dictionary.
QString hexOf(ReplyFieldReader& r, bool present) {
    return present ? r.hexField() : QString();
}
} // namespace

Reply GetPosInfo::getPosId(Vpos& pos, qint64 delaySeconds) {
    return exchange(pos, CommandDownlink(0x10, 0x00, delaySeconds), delaySeconds);
}

Reply GetPosInfo::getKsn(Vpos& pos) {
    return exchange(pos, CommandDownlink(0x11, 0x40, InfoSeconds), InfoSeconds);
}

Reply GetPosInfo::getPosInfo(Vpos& pos) {
    return exchange(pos, CommandDownlink(0x11, 0x30, InfoSeconds), InfoSeconds);
}

Reply GetPosInfo::setSleepTime(Vpos& pos, qint64 sleepSeconds) {
    return exchange(pos,
                    CommandDownlink(0x20, 0xD0, InfoSeconds, UtilPrefix::IntToHex(sleepSeconds)),
                    InfoSeconds);
}

void GetPosInfo::doGetPosId(Vpos& pos, qint64 delaySeconds) {
    const Reply reply = getPosId(pos, delaySeconds);
    if (esc->checkCmdId(reply))
        esc->onMposIdResult(parsePosId(*reply));
}

// Reports through the same event as doGetPosId, but with different keys.
void GetPosInfo::doGetKsn(Vpos& pos) {
    const Reply reply = getKsn(pos);
    if (esc->checkCmdId(reply))
        esc->onMposIdResult(parseKsn(*reply));
}

void GetPosInfo::doGetPosInfo(Vpos& pos) {
    const Reply reply = getPosInfo(pos);
    if (esc->checkCmdId(reply))
        esc->onMposInfoResult(parsePosInfo(*reply));
}

void GetPosInfo::doSetSleepTime(Vpos& pos, qint64 sleepSeconds) {
    const Reply reply = setSleepTime(pos, sleepSeconds);
    // Unlike the queries, this reports a failed check too, as false.
    esc->onReturnSetSleepTimeResult(esc->checkCmdId(reply));
}

TextDictionary GetPosInfo::parsePosId(const CommandUplink& reply) {
    ReplyFieldReader r(reply);
    TextDictionary d;
    d["psamId"] = r.hexField();
    d["posId"] = r.hexField();
    d["merchantId"] = r.asciiField();
    d["vendorCode"] = r.asciiField();
    // One test covers both numbers: they are read as a pair or both left empty.
    const bool numbers = r.hasMore();
    d["deviceNumber"] = numbers ? r.asciiField() : QString();
    d["psamNo"] = numbers ? r.asciiField() : QString();
    d["csn"] = hexOf(r, r.hasMore());
    // Tested once for all five key states, which are read together or not at all.
    const bool keys = r.hasMore();
    for (int i = 0; i < 5; ++i)
        d[QStringLiteral("tmk%1Status").arg(i)] = hexOf(r, keys);
    d["isKeyboard"] = r.hasMore() ? r.flagField() : QString();
    return d;
}

TextDictionary GetPosInfo::parseKsn(const CommandUplink& reply) {
    ReplyFieldReader r(reply);
    TextDictionary d;
    for (const char* key : {"uid", "trackKsn", "emvKsn", "pinKsn"})
        d[QLatin1String(key)] = r.hexField();
    return d;
}

TextDictionary GetPosInfo::parsePosInfo(const CommandUplink& reply) {
    ReplyFieldReader r(reply);
    TextDictionary d;
    d["bootloaderVersion"] = r.asciiField();
    d["firmwareVersion"] = r.asciiField();
    d["hardwareVersion"] = r.asciiField();
    quint64 millivolts = 0;
    // The voltage is big-endian: bytes 0E 74 give 3700, reported as "3700mV".
    for (char b : r.field())
        millivolts = (millivolts << 8) | quint8(b);
    d["batteryLevel"] = QString::number(millivolts) + QStringLiteral("mV");
    for (const char* key : {"isCharging", "isUsbConnected", "isSupportedTrack1",
                            "isSupportedTrack2", "isSupportedTrack3"})
        d[QLatin1String(key)] = r.flagField();
    // The field must still be consumed, or the flags after it would be read from the wrong place.
    if (r.hasMore())
        r.field(); // read and not reported
    d["updateWorkKeyFlag"] = r.hasMore() ? r.flagField() : QString();
    d["isKeyboard"] = r.hasMore() ? r.flagField() : QString();
    // The hex digits themselves are shown as the percentage: byte 85 becomes "85%", not 133.
    d["batteryPercentage"] = r.hasMore() ? r.hexField() + QStringLiteral("%") : QString();
    return d;
}

} // namespace zorv::ipos
