#pragma once

#include "reader/ipos-device/DoTrade.h"
#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zorv::ipos {

// What the EMV start command tells the reader about the trade.
struct EmvTerms {
    QString amount;         // decimal digits, at most 8, or "FFFFFFFF": keyed on the reader
    QString tradeType;      // two hex digits; "04" is the cash-back trade
    QString terminalTime;   // hex: the digits of the time as BCD
    QString currency;       // hex; three digits get a leading 0
    QString cashbackAmount; // decimal digits
};

// Drives an EMV chip transaction on the reader after the trade command found
// a chip card, waiting for the application's answers as it goes, and reads
// chip data with one command.
class DoEmvApp {
public:
    // Answers of the hand-over: the run waits while the state is Waiting.
    static constexpr qint64 Refused = 0;
    static constexpr qint64 Answered = 1;
    static constexpr qint64 Waiting = 2;
    // The PIN text that asks the reader to bypass PIN entry.
    static constexpr const char* BypassPin = "EMPTYPIN";
    // The amount that tells the reader to let the cardholder key it in.
    static constexpr const char* KeyedOnReader = "FFFFFFFF";

    explicit DoEmvApp(IPosFacade* esc) : esc(esc) {}

    void doEmvApp(Vpos& pos, const EmvTerms& terms);
    static CommandData emvStartData(qint64 emvOption, const EmvTerms& terms);
    Reply EmvStart(Vpos& pos, const QByteArray& data);
    Reply EmvSelectEmvApp(Vpos& pos, qint64 index);
    static CommandData pinDecisionData(const QString& pinMode, const QString& pin);
    Reply EMVSetEmvPin(Vpos& pos, const QByteArray& data);
    Reply EmvGoOnline(Vpos& pos, const QByteArray& answer);
    // The online step; true when it reached an outcome that has been
    // reported, false when the reader's answer fits no outcome.
    bool goOnline(const QString& iccData, Vpos& pos);
    // Parses the reader's EMV result and keeps its encryption mode and issuer
    // script result.
    TextDictionary analysisEmvResult(const QByteArray& data);
    struct EmvResult {
        TextDictionary fields;
        qint64 encMode = 0;
    };
    static EmvResult parseEmvResult(const QByteArray& data);
    static QStringList applicationList(const CommandUplink& reply);

    static CommandData iccEmvDataCommand(const QString& fType, const QString& terminalTime,
                                         const QString& random);
    void doGetIccEmvData(Vpos& pos, const QString& fType, const QString& terminalTime,
                         const QString& random);
    TextDictionary anlysDataCommon(const QString& hex) const;
    bool isIsIssScriptRes() const;

    // --- the facade's way to answer (each writes its field before the state) ---
    qint64 emvTradeState() const;
    void setEmvTradeState(qint64 state);
    void setEmvPin(const QString& pin);
    void setEmvGoOnlineData(const QString& data);
    qint64 encMode() const;
    void setEncMode(qint64 mode);
    QString issScriptRes() const;
    // Drops the PIN and the online answer, which must not outlive their step.
    void wipeSecrets();

private:
    enum class Step { Go, Stop };
    // Posts the request and waits for the application's answer, at most
    // `limitMs`; none when the limit passed.
    std::optional<qint64> waitForAnswer(const std::function<void()>& request, qint64 limitMs);
    QString takeEmvPin();
    QString takeEmvGoOnlineData();
    Step chooseApplication(Vpos& pos, Reply& reply);
    Step enterPin(Vpos& pos, Reply& reply);
    // Reports the outcomes the reader's EMV result may carry; false when it
    // carries none of them.
    bool reportOutcome(const TextDictionary& result);
    void decide(Vpos& pos, const TextDictionary& result);
    void exitTrade(Vpos& pos);
    // Whether the run was stopped from outside (teardown, reset, a newer call).
    bool stopped() const;

    IPosFacade* esc;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    qint64 emvTradeState_ = Waiting;
    QString emvGoOnlineData_;
    QString emvPin_;
    qint64 encMode_ = 0;
    QString issScriptRes_;
    std::atomic<quint64> run_{0};
};

} // namespace zorv::ipos
