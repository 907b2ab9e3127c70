/*
 * Gives the receiver of reader results, questions and connection changes one overridable method
 * per event. Because the bodies are empty rather than pure virtual, a new event can be added here
 * without breaking classes that already derive from it. An override must repeat the signature
 * exactly, or the empty default keeps running in its place; marking it override lets the compiler
 * catch that. Arguments passed by reference should be copied if they are needed after the call
 * returns.
 */
#pragma once

#include "model/ReaderTypes.h"
#include "reader/ipos-device/IPosFacade.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zorv::ipos {

// The facade's listener. Every operation is optional: the defaults do nothing.
class MPOSServiceListener {
public:
    // Virtual so that deleting a listener through this base type also runs the derived destructor.
    virtual ~MPOSServiceListener() = default;
    virtual void onRequestWaitingUser() {}
    virtual void onMposIdResult(const TextDictionary& posId) { Q_UNUSED(posId); }
    virtual void onMposInfoResult(const TextDictionary& posInfo) { Q_UNUSED(posInfo); }
    // The service's plain track reading uses result 1 together with the decoded tracks, and 3 with
    // an empty dictionary when the reader refuses or the tracks cannot be decoded.
    virtual void onDoTradeResult(qint64 result, const TextDictionary& decodeData) {
        Q_UNUSED(result);
        Q_UNUSED(decodeData);
    }
    virtual void onRequestSetAmount() {}
    virtual void onRequestSelectEmvApp(const QStringList& apps) { Q_UNUSED(apps); }
    virtual void onRequestIsServerConnected() {}
    virtual void onRequestFinalConfirm() {}
    virtual void onRequestOnlineProcess(const QString& tlv) { Q_UNUSED(tlv); }
    virtual void onRequestTime() {}
    virtual void onRequestTransactionResult(TransactionResult result) { Q_UNUSED(result); }
    virtual void onRequestTransactionLog(const QString& log) { Q_UNUSED(log); }
    virtual void onRequestBatchData(const QString& tlv) { Q_UNUSED(tlv); }
    virtual void onRequestMposConnected() {}
    // Belongs to a reader that was known and has gone. When the route has no headset and no reader
    // was known before, the service raises onRequestNoMposDetected instead.
    virtual void onRequestMposDisconnected() {}
    virtual void onRequestNoMposDetected() {}
    virtual void onError(ErrorPrefix error) { Q_UNUSED(error); }
    virtual void onRequestDisplay(qint64 display) { Q_UNUSED(display); }
    // Not limited to work keys: the service's radio configuration update also reports 1 under this
    // name when its packet cannot be sent.
    virtual void onRequestUpdateWorkKeyResult(qint64 result) { Q_UNUSED(result); }
    virtual void onRequestGetCardNoResult(const QString& cardNo) { Q_UNUSED(cardNo); }
    virtual void onRequestSignatureResult(const QByteArray& data) { Q_UNUSED(data); }
    virtual void onReturnReversalData(const QString& tlv) { Q_UNUSED(tlv); }
    virtual void onReturnGetPinResult(const TextDictionary& result) { Q_UNUSED(result); }
    virtual void onReturnPowerOnIccResult(bool ok, const QString& ksn, const QString& atr,
                                          qint64 atrLen) {
        Q_UNUSED(ok);
        Q_UNUSED(ksn);
        Q_UNUSED(atr);
        Q_UNUSED(atrLen);
    }
    virtual void onReturnPowerOffIccResult(bool ok) { Q_UNUSED(ok); }
    virtual void onReturnApduResult(bool ok, const QString& apdu, qint64 apduLen) {
        Q_UNUSED(ok);
        Q_UNUSED(apdu);
        Q_UNUSED(apduLen);
    }
    virtual void onReturnSetSleepTimeResult(bool ok) { Q_UNUSED(ok); }
    virtual void onRequestCalculateMac(const QString& mac) { Q_UNUSED(mac); }
    virtual void onReturnCustomConfigResult(bool ok, const QString& config) {
        Q_UNUSED(ok);
        Q_UNUSED(config);
    }
    virtual void onRequestPinEntry() {}
    virtual void onReturnSetMasterKeyResult(bool ok) { Q_UNUSED(ok); }
    virtual void onReturnBatchSendAPDUResult(const TextDictionary& result) { Q_UNUSED(result); }
    virtual void onReturniccCashBack(const TextDictionary& result) { Q_UNUSED(result); }
    virtual void onLcdShowCustomDisplay(bool ok) { Q_UNUSED(ok); }
    virtual void onUpdatePosFirmwareResult(qint64 result) { Q_UNUSED(result); }
    virtual void onDownloadRsaPublicKeyResult(const TextDictionary& result) { Q_UNUSED(result); }
    virtual void onPinKeyTDESResult(const QString& encPin) { Q_UNUSED(encPin); }
    virtual void onGetPosComm(qint64 mode, const QString& amount, const QString& posId) {
        Q_UNUSED(mode);
        Q_UNUSED(amount);
        Q_UNUSED(posId);
    }
    virtual void onUpdateMasterKeyResult(bool ok, const TextDictionary& dict) {
        Q_UNUSED(ok);
        Q_UNUSED(dict);
    }
    virtual void onEmvICCExceptionData(const QString& tlv) { Q_UNUSED(tlv); }
};

} // namespace zorv::ipos
