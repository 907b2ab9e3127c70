#pragma once

#include "scenes/framework/PaymentLedger.h"

#include <functional>

namespace zorv::test {

// Runs `send` with the pass a ledger of its own lets out: a test sends a
// request that asks for money the way a payment's flow does, through a
// ledger, since there is no other way to send one.
inline void withMoneyPass(const std::function<void(const MoneyPass&)>& send) {
    PaymentLedger ledger;
    ledger.send(PaymentLedger::Ask::NewOrder, "test", send);
}

} // namespace zorv::test
