#pragma once

#include "gateway/requests/MoneyPass.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// The money of one payment call, from its first money request until the
// call's answer: the one place that knows whether an order is out, lost,
// refused on screen, approved and held, being withdrawn or decided, and the
// one way a request that asks for money (a fast payment, a chip or tapped
// card's authorisation, the advice or capture that completes an approval, a
// member card's accrual, a code payment) or a follow-up of the order it
// holds (its inquiry, its withdrawal) goes out. A reader transaction ending
// or a scene closing leaves it as it is: the next transaction or scene of
// the same payment reads the same ledger.
//
// Ownership: the payment call opens it with begin() and holds it until it
// answers (end()); every scene, reader path and timer reaches it through
// current() and keeps the shared pointer it got, so an answer that comes
// after the call answered is booked in its own payment's ledger, never in
// the next one's. A flow run without a payment call (a scene or a
// transaction on its own) gets a ledger that stands until the next begin().
//
// A reading is one presentation of a card to a reader: one MP200
// transaction, one iPos Start. A state that only the card can complete (an
// authorisation declined into its advice, the card's own offline approval)
// belongs to the reading that made it and ends with it: a word the reader
// says after that reading ended, or in another, completes nothing.
//
// Every state names the order it is for (the order reference of the request
// that opened it); a completion or a withdrawal goes out only while the
// payment still names that order.
//
// The rules, by what is asked (a refusal is logged and sends nothing):
//
//   ask          goes out at                             the money then
//   NewOrder     None                                    Out
//   Advice       Held; DeclinedIntoAdvice or             Out
//                ApprovedOffline of the asking reading,
//                while that reading lasts
//   Capture      Held                                    Out
//   Inquiry      InDoubt                                 InDoubt (its verdict is booked after)
//   Withdrawal   Held                                    Withdrawing
//
// With nothing authorised (None) there is nothing to complete or withdraw,
// and a reader's advice request then is a stray word. A declined order is
// never captured: only the card's advice finishes it.
//
// The answers are booked by the flow that reads them, with the verb that
// names what the answer left standing. Main thread only.
class PaymentLedger {
public:
    enum class Money {
        None,               // nothing out, nothing standing: a new order may go out
        DeclinedIntoAdvice, // the gateway declined the authorisation into its
                            // advice: the card finishes with that advice, the
                            // one completion that may go, in the reading that
                            // made it; nothing stands
        ApprovedOffline,    // the card approved the payment itself, with no
                            // online authorisation in this reading: its advice
                            // books it at the gateway; nothing stands there yet
        Out,                // a request that takes (or holds) money awaits its answer
        Held,               // approved, not settled: its completion or withdrawal settles it
        Withdrawing,        // the approval held is being withdrawn
        InDoubt,            // the answer was lost: the order inquiry decides
        Unanswered,         // the answer was lost and nothing asks after it: the
                            // payment ends in doubt, on its alert
        Refused,            // refused on screen: the refusal is the payment's ending
        Decided,            // the payment's ending is fixed (taken and completed,
                            // an order that may stand, the inquiry's verdict, a
                            // reader's failure before any money): nothing goes out
    };
    enum class Ask {
        NewOrder,   // a card, member card or code: an order of its own
        Advice,     // the chip's advice that completes its reading's order
        Capture,    // the signature's capture that completes the approval held
        Inquiry,    // asks after the order whose answer was lost
        Withdrawal, // cancels the order held at the gateway
    };

    // The payment call's ledger, current from now on.
    static std::shared_ptr<PaymentLedger> begin();
    // The running payment's ledger (see above for a flow without a call).
    static std::shared_ptr<PaymentLedger> current();
    // The call answered: the ledger is no longer current. Its holders still
    // read it; nothing they book reaches a later payment.
    void end();

    // One presentation of a card; 0 is none (a flow outside any reading).
    using Reading = std::uint64_t;
    static constexpr Reading noReading = 0;
    // A reading starts: whatever a reading before it left for the card alone
    // to complete ends with that reading, and it starts with no card's facts.
    Reading beginReading();
    // The reading ended (Back, the reader's time-out or error, a refusal that
    // offers the card again, the signature's Return): its declined-into-advice
    // or offline approval ends with it, and so do its card's facts unless
    // money still stands for them. A reading that is not the latest changes
    // nothing.
    void endReading(Reading reading);
    // The reader gave up on `reading`, whatever its ending (its decline
    // words, its error, its cancel word, its link lost, the reader gone): as
    // endReading, except that a chip the gateway declined into its advice
    // with a code that refuses the card keeps that card's facts, and true is
    // returned: that refusal, not the reader's ending, is the payment's
    // answer, with the declined order and code. A decline whose code asks
    // for the card again decided nothing, and the reader's ending answers.
    [[nodiscard]] bool readerGaveUp(Reading reading);

    Money money() const { return money_; }
    // The money at stake now, as one value for as long as it is out or
    // stands: a new one each time money leaves None, none (0) at None. What
    // an event marks about the money (a reader that came back over it)
    // holds while the stake is the one it marked, and ends as it settles.
    using Stake = std::uint64_t;
    static constexpr Stake noStake = 0;
    Stake stake() const { return money_ == Money::None ? noStake : stake_; }
    // `marked` (a stake taken earlier) is the money at stake now.
    bool stillAt(Stake marked) const { return marked != noStake && marked == stake(); }
    // The order reference the state names; empty with nothing opened.
    const QString& order() const { return order_; }
    // What an answer in doubt names of the order in doubt, given `held`, the
    // gateway's order number the flow holds: the gateway numbers an order in
    // its answer, so an order whose own answer was lost has no number yet and
    // `held` is an earlier attempt's (refused, say): none. An order answered
    // before its completion was lost keeps the number that answer gave.
    std::optional<QString> numberInDoubt(const std::optional<QString>& held) const;
    // Something is out or stands: only its answer, its follow-up or the
    // ending it decided may move the payment on. A declined authorisation
    // took nothing, nor has an offline approval reached the gateway:
    // whoever gives the payment up before their advice leaves nothing
    // behind.
    bool stands() const { return money_ != Money::None && !ownedByReading(); }
    // Whether `ask` may go out now, from `reading`; logs `what` when it may
    // not.
    bool mayAsk(Ask ask, const char* what, Reading reading = noReading) const;
    // Books `ask` and runs `send`, which sends the request, when it may go
    // out; false (and nothing sent) otherwise. `send` gets the pass that a
    // request asking for money needs to go out: there is no other way to it.
    // A new order is named by the reference its request opened.
    bool send(Ask ask, const char* what, const std::function<void(const MoneyPass&)>& send);
    bool send(Ask ask, Reading reading, const char* what,
              const std::function<void(const MoneyPass&)>& send);

    // ---- Answers ----
    // Approved and held: the completion or a withdrawal settles it.
    void approved();
    // Nothing was taken, or the approval was withdrawn: nothing stands, and
    // the flow may offer a new order (a card read again after a retry code).
    // An approval withdrawn after its reading ended takes its card's facts
    // with it.
    void nothingTaken();
    // Refused with a code that asks for another card, with nothing standing:
    // the refused card's facts end with its reading if that has ended.
    void anotherCardAsked();
    // Refused with a code that offers another member card, member number or
    // code in the same scene: nothing stands, and the refused attempt's facts
    // (its order number, its code) end here, whatever ends the payment later.
    void anotherAttemptAsked();
    // Declined with `code`, with data the card finishes with in an advice:
    // that advice may go out from `reading` while it lasts, and nothing else
    // stands. A reading that has ended leaves nothing.
    void declinedIntoAdvice(Reading reading, const QString& code);
    // The card approved offline in `reading`, with no order at the gateway
    // yet: a new order reference names it, and its advice may go out from
    // that reading while it lasts.
    void approvedOffline(Reading reading);
    // Refused, and the refusal ends the payment on its alert.
    void refused();
    // The answer was lost and the order inquiry decides.
    void lost();
    // The answer was lost and the payment ends in doubt.
    void unanswered();
    // The payment's ending is fixed, by the money or the reader's failure.
    void decided();

    static const char* nameOf(Money money);

private:
    void book(Money money, const char* why);
    // The state only a reading's card can complete.
    bool ownedByReading() const;
    bool namesCurrentOrder(const char* what) const;
    bool readingLasts(Reading reading) const;
    void endReading(Reading reading, bool keepCard);
    // The session's card facts are cleared, while this is the running
    // payment's ledger.
    void forgetCard() const;
    void forgetEndedReadingsCard() const;

    Money money_ = Money::None;
    Stake stake_ = noStake;
    QString order_;
    // The gateway answered the order `order_` names (approved it, or declined
    // it into its advice): the flow holds its number.
    bool orderAnswered_ = false;
    // The decline into the advice refuses the card, rather than asking for
    // it again: should the reader give up, that refusal is the answer.
    bool declineRefusesTheCard_ = false;
    Reading lastReading_ = noReading;
    bool lastReadingLasts_ = false;
};

} // namespace zorv
