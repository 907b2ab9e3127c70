#pragma once

#include "sim/gateway/FakeGateway.h"

namespace zorv::sim {

// How the fake gateway answers a mileage accrual.
enum class MileageAnswer {
    Credited,    // success with the member's numbers, usage and receipt
    Refused,     // "failure" with the given result code and order ID "ORDM<code>"
    OtherStatus, // a status other than "success" and "failure"
    Unanswered,  // the connection closes without a reply
};

// The member as the gateway names it when the request did not (card, code).
inline constexpr const char* kMemberNumber = "4021987650";

// `resultCode` is the refusal's code ("114", "115", "116", "107", "905" ...).
FakeGateway::Script mileAccrualScript(MileageAnswer answer, const QString& resultCode = {});

} // namespace zorv::sim
