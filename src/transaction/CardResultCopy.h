#pragma once

namespace zorv {

class BmEntity;
class PmTransactionEntity;

// Which payment step's result is stored: the contactless one leaves the
// UnionPay centre's request time and process id as they were.
enum class PaymentResultKind { EmvAdvice, Contactless };

// Copies an approved payment's result (its reply, or the order record of an
// inquiry that found the order captured) into the paying card's facts, and
// its amounts into the session, read by property name. Texts the gateway may
// leave out keep what that card's earlier answers gave; the outcome's own
// texts (result code, card number ...) are always taken. An amount that is
// not a whole number keeps the earlier amount.
void copyPaymentResult(const BmEntity& result, PaymentResultKind kind,
                       PmTransactionEntity& session);

} // namespace zorv
