/*
 * Maps each gateway command to its raw name and URL path through one table. Lookups by command
 * index the table directly, while lookups by name scan it.
 */
#include "gateway/TransactionCommandType.h"

namespace zorv {

namespace {
using T = TransactionCommandType;

struct CommandRow {
    T command;
    const char* raw;
    // Null when the path is the raw name with its first letter upper-cased.
    const char* path;
};

// Rows must stand in the enum's order, one per enumerator, because row() uses the enum value as
// the index. A row out of place would send a command under another's name and path. Give a path
// only where capitalising the raw name is not enough, as with "change" and "ChangePassword".
constexpr CommandRow kCommands[] = {
    {T::Login, "login", nullptr},
    {T::Change, "change", "ChangePassword"},
    {T::Payment, "payment", "FastPayment"},
    {T::Cancel, "cancel", nullptr},
    {T::Capture, "capture", nullptr},
    {T::Refund, "refund", nullptr},
    {T::Terminate, "terminate", nullptr},
    {T::Receipt, "receipt", nullptr},
    {T::Resend, "resend", nullptr},
    {T::Inquiry, "inquiry", "Order/Inquiry"},
    {T::Search, "search", "SearchTransactionHistory"},
    {T::EmvAuthorize, "emvAuthorize", nullptr},
    {T::EmvAdvice, "emvAdvice", nullptr},
    {T::Config, "config", nullptr},
    {T::EmvclAuthorize, "emvclAuthorize", nullptr},
    {T::Alipay, "alipayPayment", "Alipay/Payment"},
    {T::WeChat, "wechatPayment", "WeChat/Payment"},
    {T::MileAccural, "mileAccrual", "Mileage/Accrual"},
    {T::Report, "report", nullptr},
    {T::LinePay, "linePayment", "Line/Payment"},
    {T::DocomoPay, "docomoPayment", "Docomo/Payment"},
    {T::PayPay, "paypayPayment", "Paypay/Payment"},
    {T::TCardAccount, "tcardAccount", "Tcard/Account"},
    {T::MultiCodePayment, "multicodePayment", "Multicode/Payment"},
};

const CommandRow& row(T command) {
    return kCommands[static_cast<int>(command)];
}
} // namespace

namespace TransactionCommandTypes {

QString rawValue(TransactionCommandType command) {
    return QString::fromLatin1(row(command).raw);
}

std::optional<TransactionCommandType> fromRawValue(const QString& raw) {
    for (const auto& r : kCommands)
        if (raw == QLatin1String(r.raw))
            return r.command;
    return std::nullopt;
}

QString urlPath(TransactionCommandType command) {
    const CommandRow& r = row(command);
    if (r.path)
        return QString::fromLatin1(r.path);
    // The raw names are ASCII: the first letter is the first character.
    QString path = QString::fromLatin1(r.raw);
    // Only the first letter changes, so "emvAuthorize" becomes "EmvAuthorize" with its inner
    // capital kept. Raw names must not be empty, since this indexes the first character.
    path[0] = path[0].toUpper();
    return path;
}

const std::vector<TransactionCommandType>& all() {
    // Built from the table on the first call and kept for the life of the process, so the returned
    // reference stays valid and new rows appear by themselves.
    static const std::vector<T> commands = [] {
        std::vector<T> out;
        for (const auto& r : kCommands)
            out.push_back(r.command);
        return out;
    }();
    return commands;
}

} // namespace TransactionCommandTypes

} // namespace zorv
