/*
 * Moves the fields of a gateway reply into the payment session by walking one table that pairs a
 * reply field's name with a session member. Each of the three copying functions first checks the
 * reply's type, then passes its choice of rows to `copyRow`, which reads the value as text and
 * applies the row's rule for empty text. `write` then finds the owner, the session or its card,
 * and converts the text for amounts. Row order matters, and the card-reading copy changes it for
 * two rows.
 */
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
// A card's own fact, or the payment's (its amounts).
using Target = std::variant<QString CardFacts::*, std::optional<QString> CardFacts::*,
                            QString Session::*, qint64 Session::*>;

// Splits a pointer to member into its class and its value type, which `write` needs to pick the
// owner and the conversion at compile time. The general template has no body, so a `Target`
// alternative of another kind does not compile.
template <class Member> struct MemberOf;
template <class Type, class Owner> struct MemberOf<Type Owner::*> {
    using OwnerType = Owner;
    using ValueType = Type;
};

enum class Write {
    IfNotEmpty, // an empty text keeps the session's value
    Always,     // written as read, the empty text included
};

// `property` is the name looked up in the reply and also the key by which the card-reading and
// inquiry copies pick out rows, so renaming one here means changing their comparisons too.
struct Row {
    const char* property;
    Target field;
    Write write;
    bool cardReadingScene; // the card-reading scene's copy takes this row too
};

// In the order the rows are copied.
const Row kRows[] = {
    {"authCode", &CardFacts::authorizedCode, Write::IfNotEmpty, true},
    {"acquirerCode", &CardFacts::acquirerCode, Write::IfNotEmpty, true},
    {"receiptURL", &CardFacts::receiptStoredURL, Write::IfNotEmpty, true},
    {"jpo", &CardFacts::jpo, Write::IfNotEmpty, true},
    {"paymentTime", &CardFacts::paymentTime, Write::IfNotEmpty, true},
    {"orderID", &CardFacts::orderID, Write::IfNotEmpty, true},
    {"cardProviderCode", &CardFacts::cardProviderCode, Write::IfNotEmpty, false},
    {"cardNumber", &CardFacts::cardNumber, Write::IfNotEmpty, true},
    {"cardType", &CardFacts::cardType, Write::IfNotEmpty, true},
    {"emvAppId", &CardFacts::emvAppId, Write::IfNotEmpty, true},
    {"emvAtc", &CardFacts::emvAtc, Write::IfNotEmpty, true},
    {"emvAppLabel", &CardFacts::emvAppLabel, Write::IfNotEmpty, true},
    {"panSeqNumber", &CardFacts::panSeqNumber, Write::IfNotEmpty, true},
    {"aosa", &CardFacts::aosa, Write::IfNotEmpty, true},
    {"cvmr", &CardFacts::cvmr, Write::IfNotEmpty, false},
    {"cupRequestTime", &CardFacts::cupRequestTime, Write::IfNotEmpty, true},
    {"centerProcessID", &CardFacts::centerProcessId, Write::IfNotEmpty, true},
    {"tvr", &CardFacts::tvr, Write::IfNotEmpty, false},
    {"tsi", &CardFacts::tsi, Write::IfNotEmpty, false},
    {"amount", &Session::amount, Write::IfNotEmpty, true},
    {"totalAmount", &Session::totalAmount, Write::IfNotEmpty, true},
    {"cardExpiry", &CardFacts::cardExpiry, Write::IfNotEmpty, true},
    {"cvmType", &CardFacts::cvmType, Write::IfNotEmpty, true},
    {"resultCode", &CardFacts::qlrsResultCode, Write::Always, false},
    {"message", &CardFacts::qlrsMessage, Write::Always, false},
};

// Only digits, at most one leading sign: "12a", "1.5" and "" are no amount.
std::optional<qint64> wholeNumber(const QString& text) {
    // A number too large for 64 bits clears `ok` and counts as no amount.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // `toLongLong` tolerates surrounding spaces and a plus sign, so both are refused separately: "
    // 500" and "+500" give nothing, while "-500" gives -500.
    if (!ok || text.trimmed() != text || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return value;
}

void write(Session& session, const Target& field, const QString& value) {
    std::visit(
        [&](auto member) {
            using Of = MemberOf<decltype(member)>;
            // The explicit reference return type matters: with a deduced one the lambda would
            // return a copy, and the assignment below would be lost.
            auto& owner = [&]() -> typename Of::OwnerType& {
                if constexpr (std::is_same_v<typename Of::OwnerType, CardFacts>)
                    return session.card;
                else
                    return session;
            }();
            if constexpr (std::is_same_v<typename Of::ValueType, qint64>) {
                // Text that is no whole number leaves the old amount standing instead of setting
                // it to 0.
                if (const auto number = wholeNumber(value))
                    owner.*member = *number;
            } else {
                // Assigning to an optional member makes it hold a value even when the text is
                // empty, which differs from the `reset()` in `storeCardReadResult`.
                owner.*member = value;
            }
        },
        field);
}

void copyRow(const BmEntity& reply, Session& session, const Row& row) {
    // An invalid value ends the copy before the row's rule is consulted, so even an `Always` row
    // keeps the session's value then.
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
    // Set only after the type check, so a refused entity leaves the session untouched.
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
    // The two rows held back from the table's order. The loop below skips them in their own places
    // and copies them straight after "jpo", giving jpo, centerProcessID, cupRequestTime,
    // paymentTime and so on.
    const auto followsJpo = [](const Row& row) {
        const QLatin1String name(row.property);
        return name == QLatin1String("centerProcessID") || name == QLatin1String("cupRequestTime");
    };
    for (const Row& row : kRows) {
        if (!row.cardReadingScene || followsJpo(row))
            continue;
        copyRow(reply, session, row);
        // Tests the row, not the reply: the two held-back fields are copied even if the reply has
        // no "jpo". Were the "jpo" row removed or taken out of this scene's column, they would not
        // be copied at all.
        if (QLatin1String(row.property) != QLatin1String("jpo"))
            continue;
        for (const char* name : {"centerProcessID", "cupRequestTime"})
            for (const Row& moved : kRows)
                if (QLatin1String(moved.property) == QLatin1String(name))
                    copyRow(reply, session, moved);
    }
    // The approval is the card's answer now. The code and message it holds
    // are a decline's (the gateway's decline into this very advice): a
    // success naming them would name a refusal.
    session.card.qlrsResultCode.reset();
    session.card.qlrsMessage.reset();
    return true;
}

void storeInquiryResult(const BmEntity* reply, PmTransactionEntity& session) {
    if (!reply || !isSaleResult(*reply))
        return;
    // Selects by name and ignores `cardReadingScene`, so the brand is copied here although the
    // card-reading copy leaves it out. `paymentProcess` stays as it was, since a failed request
    // completes no step.
    for (const Row& row : kRows) {
        const QLatin1String name(row.property);
        if (name == QLatin1String("orderID") || name == QLatin1String("cardNumber") ||
            name == QLatin1String("cardProviderCode"))
            copyRow(*reply, session, row);
    }
}

} // namespace zorv::PaymentResultCopy
