#pragma once

#include "sim/ipos/IPosReaderSim.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

namespace zorv::sim {

// What the phone must tell the reader about the trade; a card checks the
// commands it gets against these, encoded on its own.
struct TradeTerms {
    QByteArray amount = "1000";                                      // ASCII digits
    QByteArray currency = QByteArray::fromHex("0392");               // BCD
    QByteArray tradeType = QByteArray::fromHex("01");                // the reader's byte
    QByteArray terminalTime = QByteArray::fromHex("20241224103000"); // empty: any
    quint8 appIndex = 1;
    QByteArray pin = "1234";
};

// One command a card expects and its answer.
struct CardStep {
    enum class Expect {
        PollCard,     // amount and currency of the trade
        EmvStart,     // amount, currency, type and terminal time
        AppIndex,     // the chosen application
        NoApp,        // index 9: no application was chosen
        PinEntered,   // mode 01 with the PIN
        PinBypassed,  // mode 01, no digits: the phone goes on without a PIN
        PinEmpty,     // mode FF, no digits: the cardholder entered none
        PinCancelled, // mode 00, no digits
        OnlineAnswer, // well-formed chip data holding the issuer's answer (8A)
        Inquire,      // the phone asks again after a bad swipe
    };
    Expect expect = Expect::PollCard;
    quint8 replyId = 0x24;
    quint8 result = 0;
    QByteArray data;
    // For OnlineAnswer: the answer when the issuer did not approve (8A other
    // than "00"); `data` is the one when it did.
    QByteArray declined;
    bool silent = false;
    // The answer as a broken reader or a noisy link delivers it.
    enum class Damage { None, BadCheckByte, Truncated, Garbage };
    Damage damage = Damage::None;
};

// A card as a list of steps, in the order the reader meets them. Its own
// name keeps it apart from the MP200's card profile (sim/cards) in a
// program that links both.
struct IPosCardProfile {
    QString name;
    QList<CardStep> steps;
};

// The cards of the simulator: swipes in three layouts, a bad swipe, no card
// data, mileage member cards with and without a JIS II track, chip cards
// going online, choosing an application, asking for a PIN, declining
// or approving offline, accepting then reversing, and reader error replies. Tracks, PIN
// blocks and tag C2 are opaque ciphertext, never clear data.
const QList<IPosCardProfile>& cardProfiles();
IPosCardProfile cardProfile(const QString& name);
// The same card, silent from step `step` on.
IPosCardProfile silentAt(IPosCardProfile profile, int step);
// The same card, its answer at `step` damaged.
IPosCardProfile damagedAt(IPosCardProfile profile, int step, CardStep::Damage damage);

// Data builders the profiles use, for tests that want the same bytes.
QByteArray emvResultData(quint8 transResult, quint8 packType, const QByteArray& chip);
// The chip data the cards hand over for online authorisation.
QByteArray onlineChipData();

// Plays a card on a simulated reader: answers its steps in order, answers
// the exit command at any time, and notes every command that is not what
// the card expects.
class IPosCardPlayer {
public:
    IPosCardPlayer(IPosReaderSim& sim, IPosCardProfile profile, TradeTerms terms = {});
    ~IPosCardPlayer();

    QStringList mismatches() const;
    // Steps answered so far.
    int stepsTaken() const;
    int exits() const;
    // The next exit command goes unanswered: a reset of the reader waits
    // out its limit meanwhile.
    void silenceNextExit();
    // Exit commands left unanswered so far.
    int unansweredExits() const;

private:
    std::optional<QByteArray> answer(const QByteArray& frame);
    QString check(const CardStep& step, quint8 id, quint8 subCode, const QByteArray& data) const;

    IPosReaderSim& sim_;
    const IPosCardProfile profile_;
    const TradeTerms terms_;
    mutable std::mutex mutex_;
    int next_ = 0;
    int exits_ = 0;
    bool silenceNextExit_ = false;
    int unansweredExits_ = 0;
    QStringList mismatches_;
};

} // namespace zorv::sim
