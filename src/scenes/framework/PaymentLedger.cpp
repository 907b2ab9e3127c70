#include "scenes/framework/PaymentLedger.h"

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
    case PaymentLedger::Ask::Completion:
        return "completion";
    case PaymentLedger::Ask::Inquiry:
        return "inquiry";
    case PaymentLedger::Ask::Withdrawal:
        return "withdrawal";
    }
    return "?";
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

void PaymentLedger::end() {
    if (slot().get() == this)
        slot().reset();
}

bool PaymentLedger::mayAsk(Ask ask, const char* what) const {
    bool may = false;
    switch (ask) {
    case Ask::NewOrder:
        may = money_ == Money::None || money_ == Money::DeclinedIntoAdvice;
        break;
    case Ask::Completion:
        may = money_ == Money::Held || money_ == Money::DeclinedIntoAdvice;
        break;
    case Ask::Withdrawal:
        may = money_ == Money::Held;
        break;
    case Ask::Inquiry:
        may = money_ == Money::InDoubt;
        break;
    }
    if (!may)
        zlog(LogArea::Api) << "ledger refuses the" << askName(ask) << "(" << what
                           << ") while the money is" << nameOf(money_);
    return may;
}

bool PaymentLedger::send(Ask ask, const char* what,
                         const std::function<void(const MoneyPass&)>& send) {
    if (!mayAsk(ask, what))
        return false;
    switch (ask) {
    case Ask::NewOrder:
    case Ask::Completion:
        book(Money::Out, what);
        break;
    case Ask::Withdrawal:
        book(Money::Withdrawing, what);
        break;
    case Ask::Inquiry:
        break;
    }
    if (send)
        send(MoneyPass());
    return true;
}

void PaymentLedger::approved() {
    book(Money::Held, "approved");
}

void PaymentLedger::nothingTaken() {
    book(Money::None, "nothing taken");
}

void PaymentLedger::declinedIntoAdvice() {
    book(Money::DeclinedIntoAdvice, "declined into its advice");
}

void PaymentLedger::refused() {
    book(Money::Refused, "refused");
}

void PaymentLedger::lost() {
    book(Money::InDoubt, "answer lost");
}

void PaymentLedger::unanswered() {
    book(Money::Unanswered, "unanswered");
}

void PaymentLedger::decided() {
    book(Money::Decided, "decided");
}

void PaymentLedger::book(Money money, const char* why) {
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
