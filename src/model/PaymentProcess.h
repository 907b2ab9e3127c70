#pragma once

namespace zorv {

class BmEntity;

// The gateway step whose reply completed a card payment.
enum class PaymentProcess { None, FastPayment, Capture, EmvAdvice, EmvclAuthorize, Inquiry };

namespace PaymentProcesses {
// The step a reply entity stands for, told by its class; None for any other
// object (the EMV authorise reply included) and for null.
PaymentProcess fromEntity(const BmEntity* reply);
} // namespace PaymentProcesses

} // namespace zorv
