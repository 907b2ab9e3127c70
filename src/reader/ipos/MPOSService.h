#pragma once

#include "platform/foundation/Dispatch.h"
#include "reader/ipos-device/GetCardNo.h"
#include "reader/ipos-device/GetPosInfo.h"
#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"
#include "reader/ipos/LockedValue.h"
#include "reader/ipos/MPOSServiceListener.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zorv {
class AudioRoute;
struct AudioRouteChange;
} // namespace zorv

namespace zorv::ipos {

// The iPos reader library's facade. Public operations store their operands,
// pass the admission check and queue one business run on the facade's own
// serial queue; results reach the listener on the callback queue (the main
// thread unless one is set). One reader operation runs at a time.
class MPOSService : public IPosFacade {
public:
    static MPOSService& sharedInstance();

    explicit MPOSService(const IPosTiming& timing = IPosTiming(), AudioRoute* route = nullptr);
    ~MPOSService() override;
    MPOSService(const MPOSService&) = delete;
    MPOSService& operator=(const MPOSService&) = delete;

    const IPosTiming& timing() const { return timing_; }

    // --- transports ---
    // The transport a pos type stands for: 0 audio jack, 1 to 3 the BLE ones.
    // Each transport registers its process-wide instance here.
    static void registerTransport(qint64 posType, std::function<Vpos*()> getInstance);
    void setPosType(qint64 posType);
    Vpos* pos() const { return pos_.load(); }

    // --- set-up and state ---
    void setDelegate(std::shared_ptr<MPOSServiceListener> listener);
    std::shared_ptr<MPOSServiceListener> CallBackDelegate() const { return listener_.get(); }
    // The queue listener callbacks run on; none means the main thread.
    void setQueue(SerialQueue* queue);
    SerialQueue* cb_queue() const { return cbQueue_.load(); }
    // True once callbacks were pinned to the main thread for want of a queue.
    bool callbackQueueIsMain() const { return cbQueueChosen_.load() && !cbQueue_.load(); }
    bool isIdle() const { return !isTradeFlag(); }
    bool mposStatus() const;
    void setPosPresent(bool present) { isPosExistFlag_.store(present); }
    bool isMposPresent() const { return isPosExistFlag_.load(); }
    static QString getSdkVersion() { return QStringLiteral("1.8.2"); }
    static QString getApiVersion() { return QStringLiteral("1.8.2"); }
    static QString getApiBuildNumber() { return QStringLiteral("9"); }
    qint64 getUpdateProgress() const;
    void open();
    void write(const QByteArray& bytes);
    void close();
    // The session key of the MAC-protected trade command, as hex text of 8 or
    // 16 bytes. Malformed hex is refused (error 7) rather than read loosely.
    void setDesKey(const QString& hexKey);

    // --- reader operations ---
    void getMPosId() { getMPosId(5); }
    void getMPosId(qint64 timeoutSeconds);
    void getMPosInfo();
    void getCardNo();
    void setPosSleepTime(qint64 sleepSeconds);

    // --- link ---
    bool connect(qint64 mode = 0);
    void disConnect();
    void closeDevice();
    bool exit();
    bool exit_pos_trade(Vpos& pos, bool isCheckCmd = true);
    Reply inquireResult(Vpos& pos);
    Reply retransmission(Vpos& pos);
    Reply resetPos(Vpos& pos);
    void showLogo(Vpos& pos);
    bool resetPos();
    bool resetPosStatus();

    // --- audio route ---
    void startAudio();
    void stopAudio();
    void onRouteChanged();
    void audioRouteChangeListenerCallback(const AudioRouteChange& change);
    // Reason 1: a new device is available; 2: the old one is gone.
    void audioRouteChangeListenerCallback2(qint64 reason);

    // --- admission and queueing ---
    bool isDisconnected();
    void onDoTrade(qint64 requestKind);
    bool onDoTrade2();
    void doMyBusiness(qint64 businessKind);

    // --- reply check and forwarders ---
    bool checkCmdId(const Reply& reply) override;
    void onRequestWaitingUser();
    void onMposIdResult(const TextDictionary& dict) override;
    void onMposInfoResult(const TextDictionary& dict) override;
    void onDoTradeResult(qint64 result, const TextDictionary& decodeData);
    void onRequestSetAmount();
    void onRequestSelectEmvApp(const QStringList& apps);
    void onRequestIsServerConnected();
    void onRequestFinalConfirm();
    void onRequestOnlineProcess(const QString& tlv);
    void onRequestTime();
    void onRequestTransactionResult(TransactionResult result);
    void onRequestTransactionLog(const QString& log);
    void onRequestBatchData(const QString& tlv);
    void onRequestMposConnected();
    void onRequestMposDisconnected();
    void onRequestNoMposDetected();
    void onError(ErrorPrefix error);
    void onRequestDisplay(qint64 display);
    void onRequestUpdateWorkKeyResult(qint64 result);
    void onGetCardNoResult(const QString& cardNo) override;
    void onRequestSignatureResult(const QByteArray& data);
    void onReturnReversalData(const QString& tlv);
    void onReturnGetPinResult(const TextDictionary& result);
    void onReturnPowerOnIccResult(bool ok, const QString& ksn, const QString& atr, qint64 atrLen);
    void onReturnPowerOffIccResult(bool ok);
    void onReturnApduResult(bool ok, const QString& apdu, qint64 apduLen);
    void onReturnSetSleepTimeResult(bool ok) override;
    void onRequestCalculateMac(const QString& mac);
    void onReturnCustomConfigResult(bool ok, const QString& config);
    void onRequestPinEntry();
    void onReturnSetMasterKeyResult(bool ok);
    void onReturnBatchSendAPDUResult(const TextDictionary& result);
    void onReturniccCashBack(const TextDictionary& result);
    void onLcdShowCustomDisplay(bool ok);
    void onUpdatePosFirmwareResult(qint64 result);
    void onDownloadRsaPublicKeyResult(const TextDictionary& result);
    void onPinKeyTDESResult(const QString& encPin);
    void onGetPosComm(qint64 mode, const QString& amount, const QString& posId) override;
    void onUpdateMasterKeyResult(bool ok, const TextDictionary& dict);
    void onEmvICCExceptionData(const QString& tlv);

    using Callback = std::function<void(MPOSService&, MPOSServiceListener&)>;
    // Posts callback `kind` (0 to 40) to the callback queue.
    void doDeldgateCallBack(qint64 kind, Callback call);

    // --- link, presence and busy state ---
    bool isPosExistFlag() const { return isPosExistFlag_.load(); }
    void setIsPosExistFlag(bool v) { isPosExistFlag_.store(v); }
    bool isTradeFlag() const { return isTradeFlag_.load(); }
    void setIsTradeFlag(bool v);
    bool automaticDisconnectFlag() const { return automaticDisconnectFlag_.load(); }
    void setAutomaticDisconnectFlag(bool v) { automaticDisconnectFlag_.store(v); }
    bool terminalTimeFlag() const { return terminalTimeFlag_.load(); }
    void setTerminalTimeFlag(bool v) { terminalTimeFlag_.store(v); }
    bool isKeyboard() const { return isKeyboard_.load(); }
    void setIsKeyboard(bool v) { isKeyboard_.store(v); }
    bool isOpenAudio() const { return isOpenAudio_.load(); }
    void setIsOpenAudio(bool v) { isOpenAudio_.store(v); }
    qint64 discontState() const { return discontState_.load(); }
    void setDiscontState(qint64 v);
    qint64 rstState() const { return rstState_.load(); }
    void setRstState(qint64 v) { rstState_.store(v); }

    // --- trade operands ---
    qint64 doTradeMode() const { return doTradeMode_.load(); }
    void setDoTradeMode(qint64 v) { doTradeMode_.store(v); }
    qint64 emvOption() const { return emvOption_.load(); }
    void setEmvOption(qint64 v) { emvOption_.store(v); }
    qint64 SelectEmvAppIndex() const { return selectEmvAppIndex_.load(); }
    void setSelectEmvAppIndex(qint64 v) { selectEmvAppIndex_.store(v); }
    bool posInputAmountFlag() const { return posInputAmountFlag_.load(); }
    void setPosInputAmountFlag(bool v) { posInputAmountFlag_.store(v); }
    bool posDisplayAmountFlag() const { return posDisplayAmountFlag_.load(); }
    void setPosDisplayAmountFlag(bool v) { posDisplayAmountFlag_.store(v); }
    QString tradeAmount() const { return tradeAmount_.get(); }
    void setTradeAmount(const QString& v) { tradeAmount_.set(v); }
    QString cashbackAmount() const { return cashbackAmount_.get(); }
    void setCashbackAmount(const QString& v) { cashbackAmount_.set(v); }
    QString currencyCode() const { return currencyCode_.get(); }
    void setCurrencyCode(const QString& v) { currencyCode_.set(v); }
    QString tradeType() const { return tradeType_.get(); }
    void setTradeType(const QString& v) { tradeType_.set(v); }
    QString amtIcon() const { return amtIcon_.get(); }
    void setAmtIcon(const QString& v) { amtIcon_.set(v); }
    QString terminalTime() const { return terminalTime_.get(); }
    void setTerminalTime(const QString& v) { terminalTime_.set(v); }
    QString m_randomString() const { return randomString_.get(); }
    void setM_randomString(const QString& v) { randomString_.set(v); }
    QString m_extraString() const { return extraString_.get(); }
    void setM_extraString(const QString& v) { extraString_.set(v); }
    qint64 m_tradeMode() const { return tradeMode_.load(); }
    void setM_tradeMode(qint64 v) { tradeMode_.store(v); }
    qint64 m_keyIndex() const { return keyIndex_.load(); }
    void setM_keyIndex(qint64 v) { keyIndex_.store(v); }
    QString customDisplayString() const { return customDisplayString_.get(); }
    void setCustomDisplayString(const QString& v) { customDisplayString_.set(v); }
    QString transactionData() const { return transactionData_.get(); }
    void setTransactionData(const QString& v) { transactionData_.set(v); }
    qint64 do_trade_timeout() const { return doTradeTimeout_.load(); }
    void setDo_trade_timeout(qint64 v) { doTradeTimeout_.store(v); }

    // --- operands of key, firmware, parameter and display operations ---
    qint64 m_timeout() const { return timeout_.load(); }
    void setM_timeout(qint64 v) { timeout_.store(v); }
    qint64 m_step() const { return step_.load(); }
    void setM_step(qint64 v) { step_.store(v); }
    QString m_updateFirmware() const { return updateFirmware_.get(); }
    void setM_updateFirmware(const QString& v) { updateFirmware_.set(v); }
    QString m_transferKeyStr() const { return transferKeyStr_.get(); }
    void setM_transferKeyStr(const QString& v) { transferKeyStr_.set(v); }
    QString lcdShowCustomDisplayStr() const { return lcdShowCustomDisplayStr_.get(); }
    void setLcdShowCustomDisplayStr(const QString& v) { lcdShowCustomDisplayStr_.set(v); }
    QString apduString() const { return apduString_.get(); }
    void setApduString(const QString& v) { apduString_.set(v); }
    qint64 sleepTimeout() const { return sleepTimeout_.load(); }
    void setSleepTimeout(qint64 v) { sleepTimeout_.store(v); }
    QString customParamStr() const { return customParamStr_.get(); }
    void setCustomParamStr(const QString& v) { customParamStr_.set(v); }
    qint64 customParamStrOffset() const { return customParamStrOffset_.load(); }
    void setCustomParamStrOffset(qint64 v) { customParamStrOffset_.store(v); }
    qint64 customParamStringSize() const { return customParamStringSize_.load(); }
    void setCustomParamStringSize(qint64 v) { customParamStringSize_.store(v); }
    QString emvAppConfigString() const { return emvAppConfigString_.get(); }
    void setEmvAppConfigString(const QString& v) { emvAppConfigString_.set(v); }
    QString emvCapkConfigString() const { return emvCapkConfigString_.get(); }
    void setEmvCapkConfigString(const QString& v) { emvCapkConfigString_.set(v); }
    TextDictionary batchAPDUMap() const { return batchAPDUMap_.get(); }
    void setBatchAPDUMap(const TextDictionary& v) { batchAPDUMap_.set(v); }
    QString deviceAddress() const { return deviceAddress_.get(); }
    void setDeviceAddress(const QString& v) { deviceAddress_.set(v); }
    qint64 mType() const { return mType_.load(); }
    qint64 cardTmode() const { return cardTmode_.load(); }
    void setCardTradeMode(qint64 v) { cardTmode_.store(v); }

    // --- collaborators ---
    GetPosInfo& gpi() { return gpi_; }
    GetCardNo& cardNoCmd() { return cardNoCmd_; }

private:
    struct BusinessKind;
    static const BusinessKind Businesses[];

    void runBusiness(qint64 businessKind);
    // Waits while a teardown runs; false (after error 4) when a reset cut it short.
    bool waitForTeardown();
    void clearOperationOperands();
    bool waitState(qint64 ms, const std::function<bool()>& ready);
    Reply exchange(Vpos& pos, const CommandDownlink& command, qint64 seconds);

    void doGetPosId();
    void doGetPosInfo();
    void doGetCardNoResultInfo();
    void doMyBusinessExitTrade();
    void doMyBusinessConnectedBT();
    void doSetSleepTime();
    void doMyBusinessUpgradeCpu();

    IPosTiming timing_;
    AudioRoute* route_;
    std::shared_ptr<MPOSService*> alive_;
    std::atomic<bool> stopping_{false};
    int routeListener_ = 0;

    std::atomic<Vpos*> pos_{nullptr};
    LockedValue<std::shared_ptr<MPOSServiceListener>> listener_;
    std::atomic<SerialQueue*> cbQueue_{nullptr};
    std::atomic<bool> cbQueueChosen_{false};

    std::mutex stateMutex_;
    std::condition_variable stateCv_;

    std::atomic<bool> isPosExistFlag_{false};
    std::atomic<bool> isTradeFlag_{false};
    std::atomic<bool> automaticDisconnectFlag_{true};
    std::atomic<bool> terminalTimeFlag_{false};
    std::atomic<bool> isKeyboard_{true};
    std::atomic<bool> isOpenAudio_{false};
    std::atomic<qint64> discontState_{0};
    std::atomic<qint64> rstState_{0};

    std::atomic<qint64> doTradeMode_{0};
    std::atomic<qint64> emvOption_{0};
    std::atomic<qint64> selectEmvAppIndex_{0};
    std::atomic<bool> posInputAmountFlag_{false};
    std::atomic<bool> posDisplayAmountFlag_{true};
    LockedValue<QString> tradeAmount_;
    LockedValue<QString> cashbackAmount_;
    LockedValue<QString> currencyCode_;
    LockedValue<QString> tradeType_;
    LockedValue<QString> amtIcon_;
    LockedValue<QString> terminalTime_{QStringLiteral("")};
    LockedValue<QString> randomString_{QStringLiteral("")};
    LockedValue<QString> extraString_{QStringLiteral("")};
    std::atomic<qint64> tradeMode_{0};
    std::atomic<qint64> keyIndex_{0};
    LockedValue<QString> customDisplayString_{QStringLiteral("")};
    LockedValue<QString> transactionData_{QStringLiteral("")};
    std::atomic<qint64> doTradeTimeout_{60};

    std::atomic<qint64> timeout_{0};
    std::atomic<qint64> step_{0};
    LockedValue<QString> updateFirmware_;
    LockedValue<QString> transferKeyStr_;
    LockedValue<QString> lcdShowCustomDisplayStr_;
    LockedValue<QString> apduString_;
    std::atomic<qint64> sleepTimeout_{0};
    LockedValue<QString> customParamStr_;
    std::atomic<qint64> customParamStrOffset_{0};
    std::atomic<qint64> customParamStringSize_{0};
    LockedValue<QString> emvAppConfigString_;
    LockedValue<QString> emvCapkConfigString_;
    LockedValue<TextDictionary> batchAPDUMap_;
    LockedValue<QString> deviceAddress_;
    std::atomic<qint64> mType_{0};
    std::atomic<qint64> cardTmode_{2};

    GetPosInfo gpi_{this};
    GetCardNo cardNoCmd_{this};

    // Last: destroyed first, so no run outlives the fields it reads.
    std::unique_ptr<SerialQueue> self_queue;
};

} // namespace zorv::ipos
