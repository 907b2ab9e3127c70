#pragma once

#include "model/ReaderTypes.h"
#include "reader/ipos-device/CommandUplink.h"
#include "reader/ipos-device/IPosTiming.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace zorv::ipos {

class Vpos;

// The text-keyed dictionaries of reader data handed to the listener.
using TextDictionary = QMap<QString, QString>;
// A reader's reply, or none after a time-out, a quit or a bad frame.
using Reply = std::optional<CommandUplink>;

// What the command objects and transports need of the facade that owns them:
// its limits, the trade state they read and write, the reader commands they
// borrow, the reply check and the forwarders they report through.
class IPosFacade {
public:
    virtual ~IPosFacade() = default;

    virtual const IPosTiming& timing() const = 0;

    // --- state of the running trade ---
    virtual bool isTradeFlag() const = 0;
    // Counts teardowns: a run that sees it change was stopped from outside,
    // and the stop has answered for it.
    virtual quint64 teardownCount() const = 0;
    virtual qint64 doTradeMode() const = 0;
    virtual bool posInputAmountFlag() const = 0;
    virtual void setPosInputAmountFlag(bool v) = 0;
    virtual bool posDisplayAmountFlag() const = 0;
    virtual void setPosDisplayAmountFlag(bool v) = 0;
    virtual qint64 emvOption() const = 0;
    virtual qint64 SelectEmvAppIndex() const = 0;

    // --- reader commands of the facade ---
    virtual Reply inquireResult(Vpos& pos) = 0;
    // The exit command; with `isCheckCmd` false the reply is not checked.
    virtual bool exit_pos_trade(Vpos& pos, bool isCheckCmd) = 0;

    // --- reply check and forwarders ---
    virtual bool checkCmdId(const Reply& reply) = 0;
    virtual void onMposIdResult(const TextDictionary& dict) = 0;
    virtual void onMposInfoResult(const TextDictionary& dict) = 0;
    virtual void onReturnSetSleepTimeResult(bool ok) = 0;
    virtual void onGetCardNoResult(const QString& cardNo) = 0;
    virtual void onGetPosComm(qint64 mode, const QString& amount, const QString& posId) = 0;
    virtual void onRequestWaitingUser() = 0;
    virtual void onDoTradeResult(qint64 result, const TextDictionary& decodeData) = 0;
    virtual void onError(ErrorPrefix error) = 0;
    virtual void onReturnGetPinResult(const TextDictionary& result) = 0;
    virtual void onRequestSetAmount() = 0;
    virtual void onRequestSelectEmvApp(const QStringList& apps) = 0;
    virtual void onRequestPinEntry() = 0;
    virtual void onRequestDisplay(qint64 display) = 0;
    virtual void onRequestIsServerConnected() = 0;
    virtual void onRequestOnlineProcess(const QString& tlv) = 0;
    virtual void onRequestTransactionResult(TransactionResult result) = 0;
    virtual void onRequestBatchData(const QString& tlv) = 0;
    virtual void onReturnReversalData(const QString& tlv) = 0;
    virtual void onReturniccCashBack(const TextDictionary& result) = 0;
    // --- key, MAC and firmware results ---
    virtual void onRequestCalculateMac(const QString& mac) = 0;
    virtual void onPinKeyTDESResult(const QString& encPin) = 0;
    // The MAC as hex, or none when the reader refused.
    virtual void onCbcMacResult(const std::optional<QString>& mac) = 0;
    virtual void onRequestUpdateWorkKeyResult(qint64 result) = 0;
    virtual void onReturnSetMasterKeyResult(bool ok) = 0;
    virtual void onUpdateMasterKeyResult(bool ok, const TextDictionary& dict) = 0;
    virtual void onDownloadRsaPublicKeyResult(const TextDictionary& result) = 0;
    virtual void onReturnCustomConfigResult(bool ok, const QString& config) = 0;
    // --- chip, contactless and signature results ---
    virtual void onReturnPowerOnIccResult(bool ok, const QString& ksn, const QString& atr,
                                          qint64 atrLen) = 0;
    virtual void onReturnPowerOffIccResult(bool ok) = 0;
    virtual void onReturnApduResult(bool ok, const QString& apdu, qint64 apduLen) = 0;
    virtual void onReturnBatchSendAPDUResult(const TextDictionary& result) = 0;
    // KSN and ATR as hex, none when the card stayed off.
    virtual void onReturnPowerOnNFCResult(bool ok, const std::optional<QString>& ksn,
                                          const std::optional<QString>& atr, qint64 atrMaskLen) = 0;
    virtual void onReturnPowerOffNFCResult(bool ok) = 0;
    virtual void onReturnNFCApduResult(bool ok, const std::optional<QString>& apdu,
                                       qint64 apduMaskLen) = 0;
    virtual void onRequestSignatureResult(const QByteArray& data) = 0;
    // --- link ---
    // A Bluetooth link dropped without being asked to.
    virtual void onRequestMposDisconnected() {}
};

} // namespace zorv::ipos
