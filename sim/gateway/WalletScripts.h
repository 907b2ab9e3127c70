#pragma once

#include "sim/gateway/FakeGateway.h"
#include "sim/gateway/SettlementScripts.h"

namespace zorv::sim {

// How the gateway answers a wallet (multi-code) payment.
enum class WalletAnswer {
    Paid,            // success with the wallet's source, discount and centre fields
    PaidEmptyAmount, // success whose "amount" is empty
    PaidEmptyMethod, // success whose "paymentMethodCode" is empty
    Refused113,      // "failure" with "113": the code was not accepted, scan again
    Refused,         // "failure" with "A02"
    OtherStatus,     // a status that is neither "success" nor "failure"
    Unanswered,      // held until the client's time limit ends the exchange
};

// The wallet the fake says paid, and its source.
inline constexpr const char* kPaidWalletCode = "060";
inline constexpr const char* kPaidWalletSource = "PAYPAY";

FakeGateway::Script walletPaymentScript(WalletAnswer answer);
// An inquiry naming `state` whose record is a wallet order with the paid
// wallet's fields (amount "1234567").
FakeGateway::Script walletInquiryScript(OrderState state);

} // namespace zorv::sim
