#pragma once

#include "scenes/framework/PaymentLedger.h"

#include <memory>

namespace zorv {

// The person's Cancel, Back or switch to another input on a scene whose own
// request decides the payment's money (a code payment, a member's accrual).
// While that request is out, or its answer was lost and the order inquiry
// decides, only their answer may move the payment on: Back and the switch
// wait (the tap is dropped and logged), and Cancel is kept, to end the
// payment cancelled once the inquiry finds that nothing was taken; any other
// answer is the payment's ending as it would be without the tap. The wait
// overlay cannot be what keeps the person's hands off meanwhile: any
// request's reply closes it, another call's as well.
class PersonWhileMoneyDecides {
public:
    explicit PersonWhileMoneyDecides(std::shared_ptr<PaymentLedger> ledger)
        : ledger_(std::move(ledger)) {}

    // The request is out, or its answer in doubt.
    bool moneyDecides() const;
    // Back, or another way to give the member: false, and logged, while the
    // money decides.
    bool mayLeave(const char* what) const;
    // Cancel: true when the money decides and the cancel waits for its
    // answer; false when nothing is out and the caller cancels now.
    bool keepsCancel();
    // A Cancel waits: an inquiry that finds nothing taken ends the payment
    // cancelled.
    bool cancelKept() const { return cancelKept_; }

private:
    std::shared_ptr<PaymentLedger> ledger_;
    bool cancelKept_ = false;
};

} // namespace zorv
