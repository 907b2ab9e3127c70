/*
 * Moves one payment's money through a state machine: a flow asks through send(), mayAsk() checks
 * the state, the reading and the order name, and the answer verbs set the next state through
 * book(). The running ledger sits in one static slot, while the order reference and the card's
 * facts live in the shared PmTransactionEntity. Readings are rising numbers, so a late word is
 * told from a current one by comparing it with the latest. beginReading() has to come before an
 * answer that its card is to complete.
 */
#include "scenes/framework/PaymentLedger.h"

#include "gateway/QLRSError.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"

namespace zorv {

namespace {
std::shared_ptr<PaymentLedger>& slot() {
    static std::shared_ptr<PaymentLedger> ledger;
    return ledger;
}

const char* askName(PaymentLedger::Ask ask) {
    switch (ask) {
    case PaymentLedger::Ask::NewOrder:
        return "new order";
    case PaymentLedger::Ask::Advice:
        return "advice";
    case PaymentLedger::Ask::Capture:
        return "capture";
    case PaymentLedger::Ask::Inquiry:
        return "inquiry";
    case PaymentLedger::Ask::Withdrawal:
        return "withdrawal";
    }
    return "?";
}

// The order reference the payment names now: a completion or withdrawal
// goes out under it.
const QString& namedOrder() {
    return PmTransactionEntity::instance().orderReferenceId;
}
} // namespace

std::shared_ptr<PaymentLedger> PaymentLedger::begin() {
    slot() = std::make_shared<PaymentLedger>();
    return slot();
}

std::shared_ptr<PaymentLedger> PaymentLedger::current() {
    if (!slot())
        slot() = std::make_shared<PaymentLedger>();
    return slot();
}

// The identity check matters when a newer begin() has already filled the slot: a payment that
// answers late must not drop its successor's ledger.
void PaymentLedger::end() {
    if (slot().get() == this)
        slot().reset();
}

// The first reading is number 1, since 0 stands for none. If reading 1 was declined into its
// advice and never finished, the next call books None and returns 2, leaving reading 1's advice
// nothing to complete.
PaymentLedger::Reading PaymentLedger::beginReading() {
    if (ownedByReading())
        book(Money::None, "its reading ended");
    lastReading_ += 1;
    lastReadingLasts_ = true;
    forgetCard();
    return lastReading_;
}

void PaymentLedger::endReading(Reading reading) {
    endReading(reading, false);
}

bool PaymentLedger::readerGaveUp(Reading reading) {
    // Worked out before endReading(), which books None and ends the reading, after which the
    // decline could no longer be seen.
    const bool declineAnswers =
        readingLasts(reading) && money_ == Money::DeclinedIntoAdvice && declineRefusesTheCard_;
    endReading(reading, declineAnswers);
    return declineAnswers;
}

// A second end of the same reading does nothing, because the first one cleared lastReadingLasts_.
// With keepCard a declined authorisation still goes back to None, but the card's facts stay so
// that the refusal can be reported with them.
void PaymentLedger::endReading(Reading reading, bool keepCard) {
    if (!readingLasts(reading))
        return;
    lastReadingLasts_ = false;
    if (ownedByReading())
        book(Money::None, "its reading ended");
    if (keepCard)
        return;
    // Out, held or decided, the money's answer still speaks for the card
    // that made it; with nothing standing, no answer may name that card,
    // its order or the gateway's code for it.
    if (money_ == Money::None)
        forgetCard();
}

void PaymentLedger::forgetCard() const {
    // An earlier payment's ledger reaches the session no more.
    if (slot().get() == this)
        PmTransactionEntity::instance().card = CardFacts{};
}

bool PaymentLedger::readingLasts(Reading reading) const {
    return reading != noReading && reading == lastReading_ && lastReadingLasts_;
}

bool PaymentLedger::ownedByReading() const {
    return money_ == Money::DeclinedIntoAdvice || money_ == Money::ApprovedOffline;
}

bool PaymentLedger::namesCurrentOrder(const char* what) const {
    if (namedOrder() == order_)
        return true;
    zlog(LogArea::Api) << "ledger refuses" << what << ": it names another order than the one"
                       << nameOf(money_);
    return false;
}

bool PaymentLedger::mayAsk(Ask ask, const char* what, Reading reading) const {
    bool may = false;
    switch (ask) {
    case Ask::NewOrder:
        may = money_ == Money::None;
        break;
    case Ask::Advice:
        // A state a reading owns is always the latest reading's: a new one
        // ends it.
        may = money_ == Money::Held || (ownedByReading() && readingLasts(reading));
        break;
    case Ask::Capture:
    case Ask::Withdrawal:
        may = money_ == Money::Held;
        break;
    case Ask::Inquiry:
        may = money_ == Money::InDoubt;
        break;
    }
    if (!may) {
        zlog(LogArea::Api) << "ledger refuses the" << askName(ask) << "(" << what
                           << ") while the money is" << nameOf(money_)
                           << (ownedByReading() && !readingLasts(reading) ? "of another reading"
                                                                          : "");
        return false;
    }
    // A new order has no reference to match yet: order_ is empty or still names an earlier
    // attempt, so comparing could refuse it wrongly. The inquiry passes on the state alone.
    return ask == Ask::NewOrder || ask == Ask::Inquiry || namesCurrentOrder(what);
}

bool PaymentLedger::send(Ask ask, const char* what,
                         const std::function<void(const MoneyPass&)>& send) {
    return this->send(ask, noReading, what, send);
}

bool PaymentLedger::send(Ask ask, Reading reading, const char* what,
                         const std::function<void(const MoneyPass&)>& send) {
    if (!mayAsk(ask, what, reading))
        return false;
    // The state is booked before the callback runs, so a second new order asked from inside it
    // already finds Out and is refused.
    switch (ask) {
    case Ask::NewOrder:
    case Ask::Advice:
    case Ask::Capture:
        book(Money::Out, what);
        break;
    case Ask::Withdrawal:
        book(Money::Withdrawing, what);
        break;
    // The money stays InDoubt, so an inquiry that brings no verdict can be sent again.
    case Ask::Inquiry:
        break;
    }
    if (send)
        send(MoneyPass());
    // The request opened its order under a reference of its own.
    if (ask == Ask::NewOrder) {
        order_ = namedOrder();
        orderAnswered_ = false;
    }
    return true;
}

std::optional<QString> PaymentLedger::numberInDoubt(const std::optional<QString>& held) const {
    if (orderAnswered_)
        return held;
    return std::nullopt;
}

void PaymentLedger::approved() {
    // Stays set while a capture or advice goes out, as send() clears it only for a new order. If
    // that completion's answer is lost, numberInDoubt() can still hand back the number.
    orderAnswered_ = true;
    book(Money::Held, "approved");
}

void PaymentLedger::nothingTaken() {
    // Read before book() overwrites the state it tests.
    const bool withdrawn = money_ == Money::Withdrawing;
    book(Money::None, "nothing taken");
    // A reading that ended while its approval was held leaves nothing to
    // answer for once that approval is withdrawn. A refusal still may: it
    // is the answer unless it asks for another card.
    if (withdrawn)
        forgetEndedReadingsCard();
}

void PaymentLedger::anotherCardAsked() {
    if (money_ == Money::None)
        forgetEndedReadingsCard();
}

void PaymentLedger::anotherAttemptAsked() {
    // Only the refusal's own answer (or its alert) offers the attempt: over
    // money that stands or is decided it is a stray word.
    if (money_ != Money::Out && money_ != Money::Refused && money_ != Money::None) {
        zlog(LogArea::Api) << "ledger: another attempt asked while the money is" << nameOf(money_)
                           << "books nothing";
        return;
    }
    book(Money::None, "another attempt asked");
    forgetCard();
}

// A flow that never began a reading keeps its card facts: lastReadingLasts_ is false there from
// the start, and only the noReading test tells it from a reading that ended.
void PaymentLedger::forgetEndedReadingsCard() const {
    if (lastReading_ != noReading && !lastReadingLasts_)
        forgetCard();
}

void PaymentLedger::declinedIntoAdvice(Reading reading, const QString& code) {
    // An order whose reading ended while its answer was awaited goes straight back to None, so no
    // advice can go out for it.
    if (!readingLasts(reading))
        return book(Money::None, "declined into the advice of a reading that ended");
    orderAnswered_ = true;
    declineRefusesTheCard_ = !QLRSErrors::isCardReadRetryCode(code);
    book(Money::DeclinedIntoAdvice, "declined into its advice");
}

void PaymentLedger::approvedOffline(Reading reading) {
    if (!readingLasts(reading)) {
        zlog(LogArea::Api) << "ledger: an offline approval of a reading that ended books nothing";
        return;
    }
    // With a request out or an approval held, overwriting the state would lose track of that
    // money.
    if (money_ != Money::None) {
        zlog(LogArea::Api) << "ledger: an offline approval while the money is" << nameOf(money_)
                           << "books nothing";
        return;
    }
    order_ = PmTransactionEntity::makeOrderReferenceId(true);
    orderAnswered_ = false;
    book(Money::ApprovedOffline, "approved offline by the card");
}

// From here mayAsk() turns down every ask; anotherAttemptAsked() or nothingTaken() can bring the
// money back to None.
void PaymentLedger::refused() {
    book(Money::Refused, "refused");
}

void PaymentLedger::lost() {
    book(Money::InDoubt, "answer lost");
}

void PaymentLedger::unanswered() {
    book(Money::Unanswered, "unanswered");
}

// Unlike a refusal, this state is not reopened by anotherAttemptAsked().
void PaymentLedger::decided() {
    book(Money::Decided, "decided");
}

void PaymentLedger::book(Money money, const char* why) {
    // The first order raises the stake from 0 to 1, and it stays 1 through Out and Held. Back at
    // None stake() reads 0, but stake_ keeps its 1, so the next order gets 2 and a mark taken on
    // the first no longer matches.
    if (money_ == Money::None && money != Money::None)
        ++stake_;
    if (money_ != money)
        zlog(LogArea::Api) << "ledger:" << nameOf(money_) << "->" << nameOf(money) << "(" << why
                           << ")";
    money_ = money;
}

const char* PaymentLedger::nameOf(Money money) {
    switch (money) {
    case Money::None:
        return "none";
    case Money::DeclinedIntoAdvice:
        return "declined into its advice";
    case Money::ApprovedOffline:
        return "approved offline";
    case Money::Out:
        return "out";
    case Money::Held:
        return "held";
    case Money::Withdrawing:
        return "withdrawing";
    case Money::InDoubt:
        return "in doubt";
    case Money::Unanswered:
        return "unanswered";
    case Money::Refused:
        return "refused";
    case Money::Decided:
        return "decided";
    }
    return "?";
}

} // namespace zorv
