/*
 * Stands in for the application and turns its callbacks into lines of text, so a test can compare
 * a whole exchange with a list of strings. The reporting overrides format their arguments and pass
 * them to record(), which stores line and dictionary under the mutex and then calls the answer
 * hook with the lock released. The query overrides return fields that a test sets beforehand.
 * seen() copies the lines under the lock; calls and last may be read directly only while no
 * command is reporting.
 */
#pragma once

#include "reader/ipos-device/IPosFacade.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

// Records what the command objects and transports report.
class FakeFacade : public zorv::ipos::IPosFacade {
public:
    const zorv::ipos::IPosTiming& timing() const override { return timingRecord; }
    // Atomic, so a test may lower the flag while a command reads it on another thread.
    bool isTradeFlag() const override { return tradeFlag.load(); }
    quint64 teardownCount() const override { return 0; }
    qint64 doTradeMode() const override { return tradeMode; }
    bool posInputAmountFlag() const override { return inputAmount; }
    void setPosInputAmountFlag(bool v) override { inputAmount = v; }
    bool posDisplayAmountFlag() const override { return displayAmount; }
    void setPosDisplayAmountFlag(bool v) override { displayAmount = v; }
    qint64 emvOption() const override { return option; }
    qint64 SelectEmvAppIndex() const override { return appIndex; }
    // There is never a reply to an inquiry, so whoever asks gets an empty optional.
    zorv::ipos::Reply inquireResult(zorv::ipos::Vpos&) override { return std::nullopt; }
    // Records the exit and reports success without using the link, so no frame goes out from here.
    bool exit_pos_trade(zorv::ipos::Vpos&, bool) override {
        record("exit", {});
        return true;
    }

    // Counts every check, also one without a reply, and accepts only id 24. An absent reply fails
    // before it is dereferenced. A refusal adds no line, so a test sees it only as a check without
    // a matching callback.
    bool checkCmdId(const zorv::ipos::Reply& reply) override {
        std::lock_guard guard(mutex);
        ++checks;
        return reply && reply->commandID() == 0x24;
    }
    void onMposIdResult(const zorv::ipos::TextDictionary& d) override { record("id", d); }
    void onMposInfoResult(const zorv::ipos::TextDictionary& d) override { record("info", d); }
    // arg() writes a bool as 1 or 0, so success reads "sleep 1".
    void onReturnSetSleepTimeResult(bool ok) override {
        record(QStringLiteral("sleep %1").arg(ok), {});
    }
    void onGetCardNoResult(const QString& cardNo) override { record("card " + cardNo, {}); }
    // Both strings go into one arg() call, which fills them in a single pass: a percent sign in
    // the amount is not taken for the next placeholder.
    void onGetPosComm(qint64 mode, const QString& amount, const QString& posId) override {
        record(QStringLiteral("comm %1 %2 %3").arg(mode).arg(amount, posId), {});
    }
    void onRequestWaitingUser() override { record("waiting", {}); }
    void onDoTradeResult(qint64 r, const zorv::ipos::TextDictionary& d) override {
        record(QStringLiteral("trade %1").arg(r), d);
    }
    // Enum values are recorded as numbers, so expected lines read "error 4" or "result 0".
    void onError(zorv::ErrorPrefix e) override {
        record(QStringLiteral("error %1").arg(qint64(e)), {});
    }
    void onReturnGetPinResult(const zorv::ipos::TextDictionary& d) override { record("pin", d); }
    void onRequestSetAmount() override { record("amount?", {}); }
    // Names are joined by commas without a space, as in "apps VISA,JCB".
    void onRequestSelectEmvApp(const QStringList& apps) override {
        record("apps " + apps.join(','), {});
    }
    void onRequestPinEntry() override { record("pin?", {}); }
    void onRequestDisplay(qint64 d) override { record(QStringLiteral("display %1").arg(d), {}); }
    void onRequestIsServerConnected() override { record("server?", {}); }
    void onRequestOnlineProcess(const QString& tlv) override { record("online " + tlv, {}); }
    void onRequestTransactionResult(zorv::TransactionResult r) override {
        record(QStringLiteral("result %1").arg(qint64(r)), {});
    }
    void onRequestBatchData(const QString& tlv) override { record("batch " + tlv, {}); }
    void onReturnReversalData(const QString& tlv) override { record("reversal " + tlv, {}); }
    void onReturniccCashBack(const zorv::ipos::TextDictionary& d) override {
        record("cashback", d);
    }

    void onRequestCalculateMac(const QString& mac) override { record("mac " + mac, {}); }
    void onPinKeyTDESResult(const QString& encPin) override { record("tdes " + encPin, {}); }
    // A missing MAC reads "cbc none", while a present but empty one leaves nothing after the
    // space.
    void onCbcMacResult(const std::optional<QString>& mac) override {
        record(mac ? "cbc " + *mac : QStringLiteral("cbc none"), {});
    }
    void onRequestUpdateWorkKeyResult(qint64 r) override {
        record(QStringLiteral("workkey %1").arg(r), {});
    }
    void onReturnSetMasterKeyResult(bool ok) override {
        record(QStringLiteral("masterkey %1").arg(ok), {});
    }
    void onUpdateMasterKeyResult(bool ok, const zorv::ipos::TextDictionary& d) override {
        record(QStringLiteral("update %1").arg(ok), d);
    }
    void onDownloadRsaPublicKeyResult(const zorv::ipos::TextDictionary& d) override {
        record("rsa", d);
    }

    // The text is appended after arg() has run, so percent signs in it stay as they are.
    void onReturnCustomConfigResult(bool ok, const QString& config) override {
        record(QStringLiteral("config %1 ").arg(ok) + config, {});
    }

    void onReturnPowerOnIccResult(bool ok, const QString& ksn, const QString& atr,
                                  qint64 atrLen) override {
        record(QStringLiteral("icc on %1 %2 %3 %4").arg(ok).arg(ksn, atr).arg(atrLen), {});
    }
    void onReturnPowerOffIccResult(bool ok) override {
        record(QStringLiteral("icc off %1").arg(ok), {});
    }
    void onReturnApduResult(bool ok, const QString& apdu, qint64 apduLen) override {
        record(QStringLiteral("apdu %1 %2 %3").arg(ok).arg(apdu).arg(apduLen), {});
    }
    // The bare word "batch" keeps this apart from onRequestBatchData(), which puts a space and its
    // data behind the same word.
    void onReturnBatchSendAPDUResult(const zorv::ipos::TextDictionary& d) override {
        record("batch", d);
    }
    // Absent values are written as "none", so they differ from values that are present but empty.
    void onReturnPowerOnNFCResult(bool ok, const std::optional<QString>& ksn,
                                  const std::optional<QString>& atr, qint64 atrMaskLen) override {
        record(QStringLiteral("nfc on %1 %2 %3 %4")
                   .arg(ok)
                   .arg(ksn.value_or("none"), atr.value_or("none"))
                   .arg(atrMaskLen),
               {});
    }
    void onReturnPowerOffNFCResult(bool ok) override {
        record(QStringLiteral("nfc off %1").arg(ok), {});
    }
    void onReturnNFCApduResult(bool ok, const std::optional<QString>& apdu,
                               qint64 apduMaskLen) override {
        record(
            QStringLiteral("nfc apdu %1 %2 %3").arg(ok).arg(apdu.value_or("none")).arg(apduMaskLen),
            {});
    }
    // Raw bytes are recorded as upper-case hex, two digits each.
    void onRequestSignatureResult(const QByteArray& data) override {
        record("signature " + QString::fromLatin1(data.toHex()).toUpper(), {});
    }

    void record(const QString& what, const zorv::ipos::TextDictionary& d) {
        {
            // The inner block ends the lock before the hook runs. The hook may call seen() or
            // cause another record() on the same thread, and a std::mutex must not be locked twice
            // by one thread.
            std::lock_guard guard(mutex);
            calls << what;
            // Overwritten by each line, also by those with an empty dictionary. It belongs to the
            // latest line only.
            last = d;
        }
        // Calling an empty std::function throws, so a test without a hook skips this. The hook
        // runs on the reporting thread and holds it up until it returns.
        if (answer)
            answer(what);
    }
    // Returns a copy, so the caller can go through it while further lines come in.
    QStringList seen() {
        std::lock_guard guard(mutex);
        return calls;
    }

    // Plays the application: called with each recorded line.
    std::function<void(const QString&)> answer;
    // Guards calls, last and checks. The hook and the plain settings are not covered and should be
    // set while no command runs.
    std::mutex mutex;
    int checks = 0;
    QStringList calls;
    zorv::ipos::TextDictionary last;
    zorv::ipos::IPosTiming timingRecord;
    // Raised by default so that commands run; a test lowers it to stop them.
    std::atomic<bool> tradeFlag{true};
    qint64 tradeMode = 0;
    bool inputAmount = false;
    bool displayAmount = true;
    qint64 option = 0;
    qint64 appIndex = 0;
};
