#pragma once

#include "platform/foundation/Dispatch.h"
#include "reader/ipos-device/DoEmvApp.h"
#include "reader/ipos-device/DoTrade.h"
#include "reader/ipos-device/GetCardNo.h"
#include "reader/ipos-device/GetPosInfo.h"
#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/IccApdu.h"
#include "reader/ipos-device/NFC.h"
#include "reader/ipos-device/SaveCustomParam.h"
#include "reader/ipos-device/Signature.h"
#include "reader/ipos-device/UpdateFirmware.h"
#include "reader/ipos-device/Vpos.h"
#include "reader/ipos-device/WaitSetAmount.h"
#include "reader/ipos/LockedValue.h"
#include "reader/ipos/MPOSServiceListener.h"

#include <QVariantMap>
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

    const IPosTiming& timing() const override { return timing_; }
    // Puts the facade (the shared one included) on other limits or another
    // clock, as a test does that means to skip past the reader's limits.
    // Refused (false) while a reader operation runs.
    bool setTiming(const IPosTiming& timing);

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

    // --- keys, MACs and firmware (hex arguments must be well-formed: error 7) ---
    void udpateWorkKey(const QString& hex);
    // A check value of 8 digits is taken as 16 with zeros after it.
    void udpateWorkKey(const QString& workKey, const QString& workKeyCheckValue);
    void udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck, const QString& trackKey,
                       const QString& trackKeyCheck, const QString& macKey,
                       const QString& macKeyCheck);
    void udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck, const QString& trackKey,
                       const QString& trackKeyCheck, const QString& macKey,
                       const QString& macKeyCheck, qint64 keyIndex);
    void udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck, const QString& trackKey,
                       const QString& trackKeyCheck, const QString& macKey,
                       const QString& macKeyCheck, qint64 keyIndex, qint64 timeoutSeconds);
    void udpateWorkKey(const QString& pinKey, const QString& pinKeyCheck, const QString& trackKey,
                       const QString& trackKeyCheck, const QString& macKey,
                       const QString& macKeyCheck, const QString& transKey,
                       const QString& transKeyCheck, qint64 keyIndex, qint64 timeoutSeconds);
    // Only stores the work-key payload; false (error 7) when it is malformed.
    bool setWorkKeyStr(const QString& pinKey, const QString& pinKeyCheck, const QString& trackKey,
                       const QString& trackKeyCheck, const QString& macKey,
                       const QString& macKeyCheck, qint64 keyIndex);
    void setMasterKey(const QString& key, const QString& checkValue);
    void setMasterKey(const QString& key, const QString& checkValue, qint64 keyIndex);
    void setMasterKey(const QString& key, const QString& checkValue, qint64 keyIndex,
                      qint64 timeoutSeconds);
    void MacKeyEncrypt(const QString& data);
    void MacKeyEncryptNoCheck(const QString& data, qint64 timeoutSeconds);
    void calcMacSingle(const QString& data);
    void calcMacSingleNoCheck(const QString& data, qint64 timeoutSeconds);
    void calcMacDouble(const QString& data);
    void calcMacDouble(const QString& data, qint64 keyIndex);
    void calcMacDouble(const QString& data, qint64 keyIndex, qint64 timeoutSeconds);
    void calcMacDoubleNoCheck(const QString& data, qint64 keyIndex, qint64 timeoutSeconds);
    void pinKey_TDES(qint64 keyIndex, const QString& pinBlock, qint64 timeoutSeconds);
    void pinKey_TDESNoCheck(qint64 keyIndex, const QString& pinBlock, qint64 timeoutSeconds);
    void downloadRsaPublicKey(const QString& rid, const QString& keyIndex, const QString& keyModule,
                              const QString& keyExponent, qint64 timeoutSeconds);
    void downloadRsaPublicKey(qint64 value, const QString& rid, const QString& keyIndex,
                              const QString& keyModule, const QString& keyExponent,
                              qint64 timeoutSeconds);
    void updateMasterKey(qint64 step, const QString& rn1, const QString& rn2,
                         const QString& masterKey, const QString& masterKeyCheck,
                         qint64 timeoutSeconds);
    void updateMasterKeyRandom(qint64 step, const QString& keyIndex, const QString& masterKey,
                               const QString& masterKeyCheck, qint64 timeoutSeconds);
    // The image: a 32-byte header and at least one byte after it.
    void updatePosFirmware(const QByteArray& image, const QString& address);

    // --- parameter blocks ---
    void updateEmvConfig(const QString& emvApp, const QString& emvCapk);
    void readEmvAppConfig();
    void readEmvCapkConfig();
    void saveUserData(qint64 offset, const QString& userData);
    void readUserData(qint64 offset, qint64 userDataSize);

    // --- chip card, display, signature and local EMV data ---
    void powerOnIcc();
    void powerOffIcc();
    void sendApdu(const QString& apdu);
    void VIPOSBatchSendAPDU(const ApduBatch& batch);
    TextDictionary synVIPOSBatchSendAPDU(const ApduBatch& batch);
    // `direct`: on the link already open, without admission.
    TextDictionary synVIPOSBatchSendAPDU(bool direct, const ApduBatch& batch);
    void getIccCardNo(const QString& terminalTime);
    void inquireECQAmount(const QString& terminalTime);
    void iccCashBack(const QString& terminalTime, const QString& random);
    void lcdShowCustomDisplay(qint64 alignment, const QString& text);
    // `text` is hex of the reader's character set.
    void lcdShowCustomDisplay(qint64 alignment, const QString& text, qint64 timeoutSeconds);
    // The display payload: alignment code, text, a closing 00; empty for no text.
    static QString displayPayload(qint64 alignment, const QString& text);
    void signature();
    TextDictionary anlysEmvIccData(const QString& data) const;
    static TextDictionary anlysEmvIccData_qf(const QString& data);
    static TextDictionary anlysEmvIccData_lp(const QString& data);
    bool isIsIssScriptRes() const;

    // --- operations answered through a completion block ---
    // Blocks run on the callback queue, else the main thread; a stored block
    // stays until its operation stores another.
    using AmountBlock = std::function<void(bool ok, const QString& amount)>;
    // The text is always none.
    using SetResultBlock = std::function<void(bool ok, const std::optional<QString>& text)>;
    using NFCApduBlock =
        std::function<void(bool ok, const std::optional<QString>& apdu, qint64 apduMaskLen)>;
    using PowerOnNFCBlock =
        std::function<void(bool ok, const std::optional<QString>& ksn,
                           const std::optional<QString>& atr, qint64 atrMaskLen)>;
    using PowerOffNFCBlock = std::function<void(bool ok)>;
    using BusinessCardBlock = std::function<void(bool ok, const QString& data)>;
    using PinBlock = std::function<void(bool ok, const std::optional<TextDictionary>& result)>;
    using ConfirmBlock = std::function<void(bool confirmed)>;
    // The MAC as hex, none when the reader refused.
    using CbcMacBlock = std::function<void(const std::optional<QString>& mac)>;

    void getInputAmountWithSymbol(const QString& symbol, qint64 len, qint64 timeoutSeconds,
                                  AmountBlock block);
    void setSystemDateTime(const QString& dateTime, qint64 timeoutSeconds, SetResultBlock block);
    void setMerchantID(const QString& merchantId, qint64 timeoutSeconds, SetResultBlock block);
    void setTerminalID(const QString& terminalId, qint64 timeoutSeconds, SetResultBlock block);
    // The first argument means nothing to the reader.
    void powerOnNFC(qint64 unused, qint64 timeoutSeconds, PowerOnNFCBlock block);
    void powerOffNFC(qint64 timeoutSeconds, PowerOffNFCBlock block);
    // One contactless APDU (hex); the operation ends once it is answered.
    void sendApduByNFC(const QString& apdu, qint64 timeoutSeconds, NFCApduBlock block);
    void getMagneticTrackPlaintext(qint64 timeoutSeconds);
    void updateBluetoothConfig(qint64 timeoutSeconds);
    void cbc_mac(qint64 keyLen, qint64 atype, qint64 otype, const QString& data,
                 qint64 timeoutSeconds, CbcMacBlock block);
    void cbc_mac_cn(qint64 keyLen, qint64 atype, qint64 otype, const QString& hexData,
                    qint64 timeoutSeconds, CbcMacBlock block);
    void cbc_macNoCheck(qint64 keyLen, qint64 atype, qint64 otype, const QString& data,
                        qint64 timeoutSeconds, CbcMacBlock block);
    void cbc_macNoCheck_cn(qint64 keyLen, qint64 atype, qint64 otype, const QString& hexData,
                           qint64 timeoutSeconds, CbcMacBlock block);
    void cbc_mac_all(qint64 keyLen, qint64 atype, qint64 otype, const QString& data,
                     qint64 timeoutSeconds, CbcMacBlock block);
    void cbc_mac_cn_all(qint64 keyLen, qint64 atype, qint64 otype, const QString& hexData,
                        qint64 timeoutSeconds, CbcMacBlock block);
    void calcMacSingle_all(const QString& data, qint64 timeoutSeconds);
    void MacKeyEncrypt_all(const QString& data, qint64 timeoutSeconds);
    void calcMacDouble_all(const QString& data, qint64 keyIndex, qint64 timeoutSeconds);
    void pinKey_TDES_all(qint64 keyIndex, const QString& pin, qint64 timeoutSeconds);
    void getPin(qint64 mode, qint64 keyIndex, qint64 maxLen, const QString& typeFace,
                const QString& cardNo, const QString& data, qint64 timeoutSeconds, PinBlock block);
    void confirmAmount(const QString& text, qint64 timeoutSeconds, ConfirmBlock block);

    // --- card services ---
    TextDictionary getICCTag(qint64 source, qint64 tagCount, const QString& tagArrStr);
    TextDictionary getNFCBatchData() { return getICCTag(1, 0, QString()); }
    void readBusinessCard(const QString& cardKind, qint64 businessId, const QString& pin,
                          const QString& address, qint64 readLen, qint64 timeoutSeconds,
                          BusinessCardBlock block);
    void writeBusinessCard(const QString& cardKind, qint64 businessId, const QString& address,
                           const QString& writeData, const QString& cardPin, bool isUpdatePin,
                           qint64 timeoutSeconds, BusinessCardBlock block);
    // The data of a read the card granted; none otherwise.
    std::optional<QByteArray> syncReadBusinessCard(const QString& cardKind, qint64 businessId,
                                                   const QString& pin, const QString& address,
                                                   qint64 readLen, qint64 timeoutSeconds);
    // 0 when the card took it, else -1.
    qint64 syncWriteBusinessCard(const QString& cardKind, qint64 businessId, const QString& address,
                                 const QString& writeData, const QString& cardPin, bool isUpdatePin,
                                 qint64 timeoutSeconds);
    // 0 powered, -1 refused by the reader, -2 not asked (no reader, busy, no answer).
    qint64 syncStartPowerWithVender(qint64 vendor, qint64 cardType, qint64 timeoutSeconds);
    qint64 syncResetCard(qint64 card, qint64 type, qint64 timeoutSeconds);
    bool syncGenerateQRCode(const QString& qrText, const QString& amount, qint64 timeoutSeconds);
    std::optional<TextDictionary> syncReadZRCPUCard(qint64 timeoutSeconds);
    std::optional<QString> syncBuyGasInitializeGasV(qint64 gasVolume, const QString& terminalNo,
                                                    qint64 timeoutSeconds);
    bool syncBuyGasToWriteOrdersCPUResult(const QString& cpuResult, const QString& macKey,
                                          const QString& gasRandom, qint64 timeoutSeconds);
    // The text without its last four characters; empty when shorter.
    static QString subStateCode(const QString& text);
    // The low 32 bits as 8 lower-case hex digits.
    static QString intToHex6(qint64 value);

    // --- trades (each refused one posts its error and queues nothing) ---
    void doTrade() { doTrade(qint64(60)); }
    void doTrade(qint64 timeoutSeconds);
    // doTrade:delay: a terminal time of 14 digits.
    void doTrade(const QString& terminalTime, qint64 timeoutSeconds);
    // doTrade:TradeExtraString:delay: a random of 6 hex digits.
    void doTrade(const QString& random, const QString& extra, qint64 timeoutSeconds);
    // doTrade:delays:
    void doTrade(qint64 keyIndex, qint64 timeoutSeconds);
    // doTrade:randomStr:TradeExtraString:keyIndex:delay:
    void doTrade(const QString& terminalTime, const QString& random, const QString& extra,
                 qint64 keyIndex, qint64 timeoutSeconds);
    void doTradeAll(const QVariantMap& trade);
    void doCheckCardAll(const QVariantMap& trade);
    void doCheckCard() { doCheckCard(60); }
    void doCheckCard(qint64 timeoutSeconds);
    void doTradeNoPinpad(qint64 timeoutSeconds);
    // The MAC-protected trade; refused (error 1) until setDesKey.
    void doTrade_QF(qint64 tradeMode, const QString& random, const QString& extra,
                    qint64 timeoutSeconds = 60);
    void getPin(const QString& pinTransData);

    // --- answers to a running trade (no admission) ---
    void doEmvApp(qint64 emvOption);
    void setAmount(const QString& amount, const QString& cashback, const QString& currency,
                   qint64 transactionType);
    void setAmount(const QString& amount, const QString& cashback, const QString& currency,
                   qint64 transactionType, bool posDisplayAmount);
    void cancelSetAmount();
    void setAmountIcon(const QString& icon) { setAmountIcon(3, icon); }
    void setAmountIcon(qint64 type, const QString& icon);
    void sendTime(const QString& terminalTime);
    void selectEmvApp(qint64 index);
    void cancelSelectEmvApp();
    void finalConfirm(bool confirmed);
    void isServerConnected(bool connected);
    void sendOnlineProcessResult(const QString& tlv);
    // 4 to 12 digits, else error 7 and the PIN request stays open; no PIN
    // asks the reader to skip PIN entry.
    void sendPinEntryResult(const QString& pin);
    void cancelPinEntry();
    // Goes on with an empty PIN.
    void bypassPinEntry();
    void setPinPadFlag(bool pinPad) { setIsKeyboard(pinPad); }
    void setCardTradeMode(qint64 mode);
    // The reader's one-byte trade type of a public transaction type.
    static QString getTradeType(qint64 transactionType);

    // --- link ---
    bool connect(qint64 mode = 0);
    void disConnect();
    void closeDevice();
    bool exit();
    bool exit_pos_trade(Vpos& pos, bool isCheckCmd = true) override;
    Reply inquireResult(Vpos& pos) override;
    Reply retransmission(Vpos& pos);
    Reply resetPos(Vpos& pos);
    void showLogo(Vpos& pos);
    bool resetPos();
    bool resetPosStatus();

    // --- Bluetooth link ---
    // Opens the link to the module of that name; true when a connection run
    // was queued. Only the two-mode and discovery-service transports take it.
    bool connectBT(const QString& address);
    void disconnectBT();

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
    void onRequestWaitingUser() override;
    void onMposIdResult(const TextDictionary& dict) override;
    void onMposInfoResult(const TextDictionary& dict) override;
    void onDoTradeResult(qint64 result, const TextDictionary& decodeData) override;
    void onRequestSetAmount() override;
    void onRequestSelectEmvApp(const QStringList& apps) override;
    void onRequestIsServerConnected() override;
    void onRequestFinalConfirm();
    void onRequestOnlineProcess(const QString& tlv) override;
    void onRequestTime();
    void onRequestTransactionResult(TransactionResult result) override;
    void onRequestTransactionLog(const QString& log);
    void onRequestBatchData(const QString& tlv) override;
    void onRequestMposConnected();
    void onRequestMposDisconnected() override;
    void onRequestNoMposDetected();
    void onError(ErrorPrefix error) override;
    void onRequestDisplay(qint64 display) override;
    void onRequestUpdateWorkKeyResult(qint64 result) override;
    void onGetCardNoResult(const QString& cardNo) override;
    void onRequestSignatureResult(const QByteArray& data) override;
    void onReturnReversalData(const QString& tlv) override;
    void onReturnGetPinResult(const TextDictionary& result) override;
    void onReturnPowerOnIccResult(bool ok, const QString& ksn, const QString& atr,
                                  qint64 atrLen) override;
    void onReturnPowerOffIccResult(bool ok) override;
    void onReturnApduResult(bool ok, const QString& apdu, qint64 apduLen) override;
    void onReturnPowerOnNFCResult(bool ok, const std::optional<QString>& ksn,
                                  const std::optional<QString>& atr, qint64 atrMaskLen) override;
    void onReturnPowerOffNFCResult(bool ok) override;
    void onReturnNFCApduResult(bool ok, const std::optional<QString>& apdu,
                               qint64 apduMaskLen) override;
    void onGetInputAmountResult(bool ok, const QString& amount);
    void onSetDateTimeResult(bool ok);
    void onSetMerchantIDResult(bool ok);
    void onSetTerminalIDResult(bool ok);
    void onReturnSetSleepTimeResult(bool ok) override;
    void onRequestCalculateMac(const QString& mac) override;
    void onReturnCustomConfigResult(bool ok, const QString& config) override;
    void onRequestPinEntry() override;
    void onReturnSetMasterKeyResult(bool ok) override;
    void onReturnBatchSendAPDUResult(const TextDictionary& result) override;
    void onReturniccCashBack(const TextDictionary& result) override;
    void onLcdShowCustomDisplay(bool ok);
    void onUpdatePosFirmwareResult(qint64 result);
    void onDownloadRsaPublicKeyResult(const TextDictionary& result) override;
    void onPinKeyTDESResult(const QString& encPin) override;
    void onGetPosComm(qint64 mode, const QString& amount, const QString& posId) override;
    void onUpdateMasterKeyResult(bool ok, const TextDictionary& dict) override;
    void onEmvICCExceptionData(const QString& tlv);
    void onCbcMacResult(const std::optional<QString>& mac) override;
    // The completion CBC-MAC results go to, run on the callback queue.
    void setCbcMacBlock(CbcMacBlock block) { cbcMacBlock_.set(std::move(block)); }

    using Callback = std::function<void(MPOSService&, MPOSServiceListener&)>;
    // Posts callback `kind` (0 to 40) to the callback queue.
    void doDeldgateCallBack(qint64 kind, Callback call);

    // --- link, presence and busy state ---
    bool isPosExistFlag() const { return isPosExistFlag_.load(); }
    void setIsPosExistFlag(bool v) { isPosExistFlag_.store(v); }
    bool isTradeFlag() const override { return isTradeFlag_.load(); }
    quint64 teardownCount() const override { return teardowns_.load(); }
    void setIsTradeFlag(bool v);
    bool automaticDisconnectFlag() const { return automaticDisconnectFlag_.load(); }
    void setAutomaticDisconnectFlag(bool v) { automaticDisconnectFlag_.store(v); }
    bool terminalTimeFlag() const { return terminalTimeFlag_.load(); }
    void setTerminalTimeFlag(bool v);
    bool isKeyboard() const { return isKeyboard_.load(); }
    void setIsKeyboard(bool v) { isKeyboard_.store(v); }
    bool isOpenAudio() const { return isOpenAudio_.load(); }
    void setIsOpenAudio(bool v) { isOpenAudio_.store(v); }
    qint64 discontState() const { return discontState_.load(); }
    void setDiscontState(qint64 v);
    qint64 rstState() const { return rstState_.load(); }
    void setRstState(qint64 v) { rstState_.store(v); }

    // --- trade operands ---
    qint64 doTradeMode() const override { return doTradeMode_.load(); }
    void setDoTradeMode(qint64 v) { doTradeMode_.store(v); }
    qint64 emvOption() const override { return emvOption_.load(); }
    void setEmvOption(qint64 v) { emvOption_.store(v); }
    qint64 SelectEmvAppIndex() const override { return selectEmvAppIndex_.load(); }
    void setSelectEmvAppIndex(qint64 v) { selectEmvAppIndex_.store(v); }
    bool posInputAmountFlag() const override { return posInputAmountFlag_.load(); }
    void setPosInputAmountFlag(bool v) override { posInputAmountFlag_.store(v); }
    bool posDisplayAmountFlag() const override { return posDisplayAmountFlag_.load(); }
    void setPosDisplayAmountFlag(bool v) override { posDisplayAmountFlag_.store(v); }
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
    ApduBatch batchAPDUMap() const { return batchAPDUMap_.get(); }
    void setBatchAPDUMap(const ApduBatch& v) { batchAPDUMap_.set(v); }
    QString deviceAddress() const { return deviceAddress_.get(); }
    void setDeviceAddress(const QString& v) { deviceAddress_.set(v); }
    qint64 mType() const { return mType_.load(); }
    qint64 cardTmode() const { return cardTmode_.load(); }

    // --- collaborators ---
    GetPosInfo& gpi() { return gpi_; }
    GetCardNo& cardNoCmd() { return cardNoCmd_; }
    DoEmvApp& emv() { return emv_; }
    DoTrade& trade() { return trade_; }
    WaitSetAmount& waitSetAmount() { return wsa_; }
    UpdateFirmware& updateFirmware() { return uf_; }

private:
    struct BusinessKind;
    static const BusinessKind Businesses[];

    void runBusiness(qint64 businessKind);
    // Waits while a teardown runs; false (after error 4) when a reset cut it short.
    bool waitForTeardown();
    void clearOperationOperands();
    bool waitState(qint64 ms, const std::function<bool()>& ready);
    Reply exchange(Vpos& pos, const CommandDownlink& command, qint64 seconds);

    void doTrade__();
    void doTrade_QF__();
    void doEmvTrade__();
    void doMyBusinessGetPin();
    // The amount hand-shake and the checks of the trade runs; false when the
    // run ends here (reported, or stopped from outside).
    bool amountHandShake(quint64 run);
    bool cheeckAmt();
    bool cheeckCashbackAmt();
    // Waits for the terminal time; false when the run ends here.
    bool waitTerminalTime(Vpos& pos, quint64 run);
    // The refusing answer of the EMV run when the amount or the time never
    // came: the reader leaves the transaction, the application hears
    // "terminated".
    void terminateEmvRun(Vpos& pos);
    bool stoppedSince(quint64 run) const { return teardowns_.load() != run; }
    // The terminal time, random, currency and display texts of a trade
    // dictionary, refused when one is not what its field needs.
    bool storeTradeDictionary(const QVariantMap& trade, qint64 doTradeModeValue);
    PollCardTerms pollCardTerms() const;
    void doGetPosId();
    void doGetPosInfo();
    void doGetCardNoResultInfo();
    void doMyBusinessExitTrade();
    void doMyBusinessConnectedBT();
    void doSetSleepTime();
    void doMyBusinessUpgradeCpu();
    void doUpdateFirmWareInfo();
    void doUpdateFirmwareTmkZz();
    void doCalculateMac();
    void doSetMasterKey();
    void doDownloadRSAPuk();
    void doPinKeyTDES();
    void doSetMasterKeyRandom();
    void doSetMasterKeyZorv();
    void doUpdateFirmwareTskZZ();
    void doUpdateEmvConfig();
    void doReadEmvAppConfig();
    void doReadEmvCapkConfig();
    void doSaveUserData();
    void doReadUserData();
    void readBlock(qint64 type, qint64 offset, qint64 size);
    void doMyBusinessSignature();
    void doLcdShowCustomDisplay();
    void doPowerOnIcc();
    void doPowerOffIcc();
    void doSendApdu();
    void doGetIccEmvData();
    void doVIPOSBatchSendAPDU();
    // Stores the chip-data request of business 21 and queues it.
    void queueIccEmvData(const QString& terminalTime, const QString& random,
                         const QString& dataType);

    // Runs `block`, read when it runs, on the callback queue or the main thread.
    template <typename Block, typename... Args>
    void runResultBlock(LockedValue<Block> MPOSService::*property, Args... args) {
        if (!(this->*property).get())
            return;
        std::weak_ptr<MPOSService*> alive = alive_;
        postResult([alive, property, args...] {
            const std::shared_ptr<MPOSService*> self = alive.lock();
            if (!self)
                return;
            if (const Block block = ((*self)->*property).get())
                block(args...);
        });
    }
    void postResult(std::function<void()> run);
    // The admission of the block operations: no reader or busy refuses.
    bool admitBlockOperation();
    // Queues one exchange of a block operation: connect, send, check, then
    // `answer` with the accepted reply. The link closes after the exchange
    // when `alwaysDisconnect`, else only after an accepted reply.
    void queueBlockExchange(quint8 code, quint8 subCode, qint64 seconds,
                            std::function<std::optional<QByteArray>()> data,
                            std::function<void(const CommandUplink&)> answer,
                            bool alwaysDisconnect);
    // The synchronous card services: admission, connect, one exchange,
    // teardown; none when refused, not connected or rejected.
    Reply syncCardExchange(quint8 code, quint8 subCode, qint64 seconds, const QByteArray& data);
    void queueCbcMac(qint64 keyLen, qint64 atype, qint64 otype, const std::optional<QString>& hex,
                     qint64 timeoutSeconds, CbcMacBlock block);
    void cbcMacNow(qint64 keyLen, qint64 atype, qint64 otype, const std::optional<QString>& hex,
                   qint64 timeoutSeconds, CbcMacBlock block);
    // The payload's bytes, or none (after error 4) when it is not well-formed.
    std::optional<QByteArray> payloadBytes(const QString& hex);
    // Stores a checked payload and queues its request; error 7 when the
    // payload is malformed, nothing stored.
    void queuePayload(const QString& payload, bool ok, qint64 timeoutSeconds, qint64 requestKind);
    // The direct forms: the command on the caller's thread on the open link.
    void runNow(const std::function<void(Vpos&, const QByteArray&)>& command,
                const QString& payload, bool ok);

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
    // A MAC under the initial all-zero key proves nothing: the MAC-protected
    // trade waits for the application's key.
    std::atomic<bool> desKeySet_{false};
    std::atomic<quint64> teardowns_{0};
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
    LockedValue<ApduBatch> batchAPDUMap_;
    LockedValue<QString> deviceAddress_;
    std::atomic<qint64> mType_{0};
    std::atomic<qint64> cardTmode_{2};
    LockedValue<CbcMacBlock> cbcMacBlock_;
    LockedValue<AmountBlock> inputAmountBlock_;
    LockedValue<SetResultBlock> dateTimeBlock_;
    LockedValue<SetResultBlock> merchantIDBlock_;
    LockedValue<SetResultBlock> terminalIDBlock_;
    LockedValue<NFCApduBlock> onNFCApduResultBlock_;
    LockedValue<PowerOnNFCBlock> onPowerOnNFCResultBlock_;
    LockedValue<PowerOffNFCBlock> onPowerOffNFCResultBlock_;
    LockedValue<BusinessCardBlock> readBusinessCardResultBlock_;
    LockedValue<BusinessCardBlock> writeBusinessCardResultBlock_;

    DoEmvApp emv_{this};
    DoTrade trade_{this};
    GetPosInfo gpi_{this};
    WaitSetAmount wsa_{this};
    GetCardNo cardNoCmd_{this};
    UpdateFirmware uf_{this};
    SaveCustomParam scp_{this};
    IccApdu icc_{this};
    NFC nfc_{this};
    Signature sig_{this};

    // Last: destroyed first, so no run outlives the fields it reads.
    std::unique_ptr<SerialQueue> self_queue;
};

} // namespace zorv::ipos
