#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace zorv {

// The operations the library can ask of the payment gateway. The raw name is
// the body's "txnType" and a field of the digest; the URL path is separate.
enum class TransactionCommandType {
    Login,
    Change,
    Payment,
    Cancel,
    Capture,
    Refund,
    Terminate,
    Receipt,
    Resend,
    Inquiry,
    Search,
    EmvAuthorize,
    EmvAdvice,
    Config,
    EmvclAuthorize,
    Alipay,
    WeChat,
    MileAccural,
    Report,
    LinePay,
    DocomoPay,
    PayPay,
    TCardAccount,
    MultiCodePayment
};

namespace TransactionCommandTypes {
QString rawValue(TransactionCommandType command);
// Exact, case-sensitive match of a raw name.
std::optional<TransactionCommandType> fromRawValue(const QString& raw);
// The last segment of the command's URL, appended to the endpoint's base URL.
QString urlPath(TransactionCommandType command);
// Every command in case order.
const std::vector<TransactionCommandType>& all();
} // namespace TransactionCommandTypes

} // namespace zorv
