/*
 * Reads the payment's money from the ledger at each tap and holds Back or Cancel while it is Out
 * or InDoubt; a held Cancel is remembered in one flag, a held Back is not.
 */
#include "scenes/framework/PersonWhileMoneyDecides.h"

#include "platform/foundation/Log.h"

namespace zorv {

bool PersonWhileMoneyDecides::moneyDecides() const {
    using Money = PaymentLedger::Money;
    const Money money = ledger_->money();
    return money == Money::Out || money == Money::InDoubt;
}

bool PersonWhileMoneyDecides::mayLeave(const char* what) const {
    if (!moneyDecides())
        return true;
    zlog(LogArea::Scene) << "the person's" << what << "waits: the money is"
                         << PaymentLedger::nameOf(ledger_->money());
    return false;
}

bool PersonWhileMoneyDecides::keepsCancel() {
    if (!moneyDecides())
        return false;
    if (!cancelKept_)
        zlog(LogArea::Scene) << "the person cancelled while the money is"
                             << PaymentLedger::nameOf(ledger_->money())
                             << ": its answer ends the payment";
    // Nothing resets the flag, so it stays for the object's life, and a second Cancel is kept
    // without another log line.
    cancelKept_ = true;
    return true;
}

} // namespace zorv
