/*
 * Turns each contactless card command into one exchange with the reader and one listener callback.
 * The three commands share code 0x17 and differ by sub-code: 0x00 powers on, 0x10 carries an APDU,
 * 0x20 powers off. Each reply must pass checkCmdId before it is read, and a method whose reply
 * fails that check makes no callback of its own.
 */
#include "reader/ipos-device/NFC.h"

#include "reader/ipos-device/IccApdu.h"
#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
constexpr quint8 NfcCode = 0x17;
} // namespace

void NFC::powerOnNFC(Vpos& pos, qint64 delaySeconds) {
    const Reply reply = pos.exchange(CommandDownlink(NfcCode, 0x00, delaySeconds), delaySeconds);
    if (!esc->checkCmdId(reply))
        return;
    const CardPowerReply power = CardPowerReply::read(*reply);
    if (power.ok)
        esc->onReturnPowerOnNFCResult(true, power.ksn, power.atr, power.atrLen);
    else
        esc->onReturnPowerOnNFCResult(false, std::nullopt, std::nullopt, 0);
}

void NFC::powerOffNFC(Vpos& pos, qint64 delaySeconds) {
    const Reply reply = pos.exchange(CommandDownlink(NfcCode, 0x20, delaySeconds), delaySeconds);
    if (esc->checkCmdId(reply))
        esc->onReturnPowerOffNFCResult(true);
}

void NFC::sendApdu(Vpos& pos, const QString& apdu, qint64 delaySeconds) {
    const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(apdu);
    // Empty text converts to an empty array rather than to none, so an empty APDU needs its own
    // test.
    if (!bytes || bytes->isEmpty()) {
        esc->onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    const Reply reply =
        pos.exchange(CommandDownlink(NfcCode, 0x10, delaySeconds, *bytes), delaySeconds);
    if (!esc->checkCmdId(reply))
        return;
    const ApduReply answer = ApduReply::read(*reply);
    if (answer.ok)
        esc->onReturnNFCApduResult(true, answer.apdu, answer.apduLen);
    else
        esc->onReturnNFCApduResult(false, std::nullopt, 0);
}

} // namespace zorv::ipos
