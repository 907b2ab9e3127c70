#pragma once

namespace zorv {

class PaymentLedger;

// Proof that the payment's ledger let this request out: only the ledger makes
// one, and hands it to the callback that sends, so a request that asks for
// money cannot be sent by a path that went round the ledger.
class MoneyPass {
public:
    MoneyPass(const MoneyPass&) = delete;
    MoneyPass& operator=(const MoneyPass&) = delete;

private:
    friend class PaymentLedger;
    MoneyPass() = default;
};

} // namespace zorv
