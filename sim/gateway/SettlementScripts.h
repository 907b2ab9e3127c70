#pragma once

#include "sim/gateway/FakeGateway.h"

namespace zorv::sim {

// Scripts for the requests that settle a card payment after its approval:
// the capture, the order inquiry and the order-issue termination.

// How the gateway deals with one request.
enum class Answer {
    Accepted,   // the command's own success reply
    Refused,    // "failure" with result code "A02" and the gateway's message
    Unanswered, // held until the client's time limit ends the exchange
};

// The order an inquiry reports.
enum class OrderState {
    Captured,             // processing ended, captured
    ProcessedNotCaptured, // processing ended, authorised only
    InProcess,            // still being processed
    NoOrder,              // the reply has no order record
    NoFlag,               // a record that states no processing code
};

inline constexpr const char* kRefusalCode = "A02";

FakeGateway::Script answerScript(TransactionCommandType command, Answer answer);
// A success reply naming `state`; the record echoes the order reference.
FakeGateway::Script inquiryScript(OrderState state);

} // namespace zorv::sim
