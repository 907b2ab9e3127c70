/*
 * Starts contact-chip, display and signature operations and holds the bodies that carry them out.
 * A request checks its input, stores it in the service's fields and calls onDoTrade with a number;
 * the do... bodies read those fields back and pass them to the reader through icc_, emv_ or sig_.
 * The fields must be filled before onDoTrade, and requests that store input first make sure no
 * connection is open, so the input of a running operation is not overwritten. The synchronous
 * batch send and the local EMV parsing bypass this path.
 */
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos/KeyPayload.h"
#include "reader/ipos/MPOSService.h"

namespace zorv::ipos {

namespace {
constexpr qint64 DisplaySeconds = 5;
constexpr quint8 DisplayCode = 0x41;
constexpr quint8 DisplaySubCode = 0x10;
} // namespace

// --- contact chip card ---

void MPOSService::powerOnIcc() {
    onDoTrade(9);
}

void MPOSService::powerOffIcc() {
    onDoTrade(10);
}

void MPOSService::sendApdu(const QString& apdu) {
    if (!isDisconnected())
        return;
    // An empty APDU is refused by its own test, so the result does not hang on how isHex treats an
    // empty string.
    if (apdu.isEmpty() || !KeyPayload::isHex(apdu)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setApduString(apdu);
    onDoTrade(11);
}

void MPOSService::VIPOSBatchSendAPDU(const ApduBatch& batch) {
    if (!isDisconnected())
        return;
    setBatchAPDUMap(batch);
    onDoTrade(20);
}

TextDictionary MPOSService::synVIPOSBatchSendAPDU(const ApduBatch& batch) {
    return synVIPOSBatchSendAPDU(true, batch);
}

// With direct set, the batch runs on the connection as it stands and nothing is opened or closed,
// so the caller has to have one open. Otherwise the call needs a closed connection, opens it and
// closes it again.
TextDictionary MPOSService::synVIPOSBatchSendAPDU(bool direct, const ApduBatch& batch) {
    if (direct) {
        Vpos* p = pos();
        if (!p)
            return {};
        return icc_.synDoVIPOSBatchSendApdu(*p, batch);
    }
    if (!isDisconnected() || !connect())
        return {};
    Vpos* p = pos();
    TextDictionary results = p ? icc_.synDoVIPOSBatchSendApdu(*p, batch) : TextDictionary();
    disConnect();
    return results;
}

// Borrows fields of the trade: the time is kept as transaction data and the data type as cashback
// amount. doGetIccEmvData reads them back in that meaning.
void MPOSService::queueIccEmvData(const QString& terminalTime, const QString& random,
                                  const QString& dataType) {
    if (!isDisconnected())
        return;
    setM_randomString(random);
    setTransactionData(terminalTime);
    setCashbackAmount(dataType);
    onDoTrade(18);
}

// The three requests below differ in the data type, "01", "00" or "02". Only iccCashBack takes its
// random from the caller.
void MPOSService::getIccCardNo(const QString& terminalTime) {
    queueIccEmvData(terminalTime, QStringLiteral("123"), QStringLiteral("01"));
}

void MPOSService::inquireECQAmount(const QString& terminalTime) {
    queueIccEmvData(terminalTime, QStringLiteral("123"), QStringLiteral("00"));
}

void MPOSService::iccCashBack(const QString& terminalTime, const QString& random) {
    queueIccEmvData(terminalTime, random, QStringLiteral("02"));
}

// --- display and signature ---

QString MPOSService::displayPayload(qint64 alignment, const QString& text) {
    if (text.isEmpty())
        return {};
    const QString code = alignment == 2   ? QStringLiteral("40")
                         : alignment == 1 ? QStringLiteral("20")
                                          : QStringLiteral("00");
    return code + text + QStringLiteral("00");
}

void MPOSService::lcdShowCustomDisplay(qint64 alignment, const QString& text) {
    lcdShowCustomDisplay(alignment, text, DisplaySeconds);
}

void MPOSService::lcdShowCustomDisplay(qint64 alignment, const QString& text,
                                       qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    // Empty text is let through and leads to an empty payload.
    if (!text.isEmpty() && !KeyPayload::isHex(text)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setLcdShowCustomDisplayStr(displayPayload(alignment, text));
    setDo_trade_timeout(timeoutSeconds);
    onDoTrade(7);
}

void MPOSService::signature() {
    onDoTrade(5);
}

// --- EMV data read locally ---

TextDictionary MPOSService::anlysEmvIccData(const QString& data) const {
    return emv_.anlysDataCommon(data);
}

// This variant and the next parse the text with UtilPrefix alone and use no state of the service.
TextDictionary MPOSService::anlysEmvIccData_qf(const QString& data) {
    return UtilPrefix::anlysData(data);
}

TextDictionary MPOSService::anlysEmvIccData_lp(const QString& data) {
    return UtilPrefix::anlysData_lp(data);
}

bool MPOSService::isIsIssScriptRes() const {
    return emv_.isIsIssScriptRes();
}

// --- business bodies ---

void MPOSService::doMyBusinessSignature() {
    if (Vpos* p = pos())
        sig_.doSignature(*p);
}

// Sends the stored payload. The frame carries the caller's time-out, while the wait for the reply
// is DisplaySeconds.
void MPOSService::doLcdShowCustomDisplay() {
    Vpos* p = pos();
    const std::optional<QByteArray> bytes = payloadBytes(lcdShowCustomDisplayStr());
    if (!p || !bytes)
        return;
    const Reply reply = p->exchange(
        CommandDownlink(DisplayCode, DisplaySubCode, do_trade_timeout(), *bytes), DisplaySeconds);
    // Only success is reported here, since checkCmdId has already raised the callbacks for a
    // failure.
    if (checkCmdId(reply))
        onLcdShowCustomDisplay(true);
}

void MPOSService::doPowerOnIcc() {
    if (Vpos* p = pos())
        icc_.powerOnIcc(*p);
}

void MPOSService::doPowerOffIcc() {
    if (Vpos* p = pos())
        icc_.powerOffIcc(*p);
}

void MPOSService::doSendApdu() {
    if (Vpos* p = pos())
        icc_.sendApdu(*p, apduString());
}

void MPOSService::doGetIccEmvData() {
    if (Vpos* p = pos())
        emv_.doGetIccEmvData(*p, cashbackAmount(), transactionData(), m_randomString());
}

void MPOSService::doVIPOSBatchSendAPDU() {
    if (Vpos* p = pos())
        icc_.DoVIPOSBatchSendApdu(*p, batchAPDUMap());
}

} // namespace zorv::ipos
