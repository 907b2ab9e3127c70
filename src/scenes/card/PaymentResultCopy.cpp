#include "scenes/card/PaymentResultCopy.h"

#include "entities/ISalesEntity.h"
#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmInquiryOrderInfo.h"
#include "model/PmTransactionEntity.h"

#include <optional>
#include <variant>

namespace zorv::PaymentResultCopy {

namespace {

using Session = PmTransactionEntity;
using Target =
    std::variant<QString Session::*, std::optional<QString> Session::*, qint64 Session::*>;

enum class Write {
    IfNotEmpty, // an empty text keeps the session's value
    Always,     // written as read, the empty text included
};

struct Row {
    const char* property;
    Target field;
    Write write;
    bool cardReadingScene; // the card-reading scene's copy takes this row too
};

// In the order the rows are copied.
const Row kRows[] = {
    {"authCode", &Session::authorizedCode, Write::IfNotEmpty, true},
    {"acquirerCode", &Session::acquirerCode, Write::IfNotEmpty, true},
    {"receiptURL", &Session::receiptStoredURL, Write::IfNotEmpty, true},
    {"jpo", &Session::jpo, Write::IfNotEmpty, true},
    {"paymentTime", &Session::paymentTime, Write::IfNotEmpty, true},
    {"orderID", &Session::orderID, Write::IfNotEmpty, true},
    {"cardProviderCode", &Session::cardProviderCode, Write::IfNotEmpty, false},
    {"cardNumber", &Session::cardNumber, Write::IfNotEmpty, true},
    {"cardType", &Session::cardType, Write::IfNotEmpty, true},
    {"emvAppId", &Session::emvAppId, Write::IfNotEmpty, true},
    {"emvAtc", &Session::emvAtc, Write::IfNotEmpty, true},
    {"emvAppLabel", &Session::emvAppLabel, Write::IfNotEmpty, true},
    {"panSeqNumber", &Session::panSeqNumber, Write::IfNotEmpty, true},
    {"aosa", &Session::aosa, Write::IfNotEmpty, true},
    {"cvmr", &Session::cvmr, Write::IfNotEmpty, false},
    {"cupRequestTime", &Session::cupRequestTime, Write::IfNotEmpty, true},
    {"centerProcessID", &Session::centerProcessId, Write::IfNotEmpty, true},
    {"tvr", &Session::tvr, Write::IfNotEmpty, false},
    {"tsi", &Session::tsi, Write::IfNotEmpty, false},
    {"amount", &Session::amount, Write::IfNotEmpty, true},
    {"totalAmount", &Session::totalAmount, Write::IfNotEmpty, true},
    {"cardExpiry", &Session::cardExpiry, Write::IfNotEmpty, true},
    {"cvmType", &Session::cvmType, Write::IfNotEmpty, true},
    {"resultCode", &Session::qlrsResultCode, Write::Always, false},
    {"message", &Session::qlrsMessage, Write::Always, false},
};

// Only digits, at most one leading sign: "12a", "1.5" and "" are no amount.
std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || text.trimmed() != text || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return value;
}

void write(Session& session, const Target& field, const QString& value) {
    std::visit(
        [&](auto member) {
            using M = std::remove_reference_t<decltype(session.*member)>;
            if constexpr (std::is_same_v<M, qint64>) {
                if (const auto number = wholeNumber(value))
                    session.*member = *number;
            } else {
                session.*member = value;
            }
        },
        field);
}

void copyRow(const BmEntity& reply, Session& session, const Row& row) {
    const QVariant value = reply.fieldValue(QString::fromLatin1(row.property));
    if (!value.isValid())
        return;
    const QString text = value.toString();
    if (row.write == Write::IfNotEmpty && text.isEmpty())
        return;
    write(session, row.field, text);
}

} // namespace

bool isSaleResult(const BmEntity& reply) {
    return dynamic_cast<const ISalesEntity*>(&reply) ||
           dynamic_cast<const PmInquiryOrderInfo*>(&reply);
}

bool storeSaleResult(const BmEntity& reply, PmTransactionEntity& session) {
    if (!isSaleResult(reply))
        return false;
    session.paymentProcess = PaymentProcesses::fromEntity(&reply);
    for (const Row& row : kRows)
        copyRow(reply, session, row);
    return true;
}

bool storeCardReadResult(const BmEntity& reply, PmTransactionEntity& session) {
    if (!dynamic_cast<const PmEmvAdviceEntity*>(&reply) &&
        !dynamic_cast<const PmInquiryOrderInfo*>(&reply))
        return false;
    session.paymentProcess = PaymentProcesses::fromEntity(&reply);
    const auto followsJpo = [](const Row& row) {
        const QLatin1String name(row.property);
        return name == QLatin1String("centerProcessID") || name == QLatin1String("cupRequestTime");
    };
    for (const Row& row : kRows) {
        if (!row.cardReadingScene || followsJpo(row))
            continue;
        copyRow(reply, session, row);
        if (QLatin1String(row.property) != QLatin1String("jpo"))
            continue;
        for (const char* name : {"centerProcessID", "cupRequestTime"})
            for (const Row& moved : kRows)
                if (QLatin1String(moved.property) == QLatin1String(name))
                    copyRow(reply, session, moved);
    }
    return true;
}

void storeInquiryResult(const BmEntity* reply, PmTransactionEntity& session) {
    if (!reply || !isSaleResult(*reply))
        return;
    for (const Row& row : kRows) {
        const QLatin1String name(row.property);
        if (name == QLatin1String("orderID") || name == QLatin1String("cardNumber") ||
            name == QLatin1String("cardProviderCode"))
            copyRow(*reply, session, row);
    }
}

} // namespace zorv::PaymentResultCopy
