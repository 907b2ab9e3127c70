/*
 * Checks a request body against the keys its command may carry. Small helpers build one table per
 * command, and commandKeyList turns an empty table into "no list". checkBody goes both ways: from
 * the table to the body for missing keys and wrong values, then from the body to the table for
 * unknown keys. It gathers its findings as texts instead of stopping at the first, so an empty
 * result means nothing was found.
 */
#include "sim/gateway/CommandKeyList.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace zorv::sim {

namespace {

using Kind = BodyKey::Kind;
using Command = TransactionCommandType;

// An empty allowed list accepts any text; otherwise the value must equal one of the entries.
BodyKey text(const char* name, bool required = false, QStringList allowed = {}) {
    return {QString::fromLatin1(name), Kind::Text, required, std::move(allowed)};
}
// A flag travels as the text "0" or "1"; a JSON true or the number 1 is reported.
BodyKey flag(const char* name, bool required = false) {
    return text(name, required, {QStringLiteral("0"), QStringLiteral("1")});
}
// For numbers sent as text: "1500" passes, the JSON number 1500 does not.
BodyKey decimal(const char* name, bool required = false) {
    return {QString::fromLatin1(name), Kind::DecimalText, required, {}};
}
// A JSON number, except in an upload, where valueProblem expects decimal text instead.
BodyKey number(const char* name, bool required = false) {
    return {QString::fromLatin1(name), Kind::Number, required, {}};
}
BodyKey texts(const char* name, bool required = false) {
    return {QString::fromLatin1(name), Kind::TextArray, required, {}};
}

// Gives the bare true in the tables a name. Optional keys with allowed values have to spell out
// false, as the list is the third argument.
constexpr bool kRequired = true;

// The order of a table is the order in which its problems are reported. txnType and txnVersion
// stand in no table, because checkBody handles them for every command.
std::vector<BodyKey> keyList(Command command) {
    switch (command) {
    case Command::Config:
        return {flag("requestPaymentDefinition", kRequired),
                flag("requestReportDefinition", kRequired),
                flag("requestLocalizedText", kRequired)};
    // pinLength is decimal text here but a number in EmvAuthorize, EmvclAuthorize and Refund.
    // signExist also differs: it may be left out, and when present it must be "1", whereas the
    // commands that require it take "0" or "1".
    case Command::Payment:
        return {text("orderReferenceID", kRequired),
                text("paymentMethodCode", kRequired),
                text("cardReaderId"),
                decimal("amount"),
                text("orderDescription"),
                text("jpo"),
                text("firstPaymentPeriod"),
                text("bonusFirstPaymentPeriod"),
                flag("withCapture"),
                flag("captureFlag"),
                text("chipConditionCode", false, {"0", "1", "2"}),
                text("pinBlock"),
                decimal("pinLength"),
                text("stripeData"),
                text("ksn"),
                text("signExist", false, {"1"})};
    case Command::EmvAuthorize:
        return {text("orderReferenceID", kRequired),
                text("paymentMethodCode"),
                text("cardReaderId"),
                decimal("amount"),
                text("orderDescription"),
                text("jpo"),
                text("emvData"),
                text("ksn"),
                text("aosa"),
                text("pinBlock"),
                number("pinLength")};
    case Command::EmvAdvice:
        return {text("paymentMethodCode"),
                text("orderID"),
                text("orderReferenceID", kRequired),
                text("cardReaderId"),
                decimal("amount"),
                text("orderDescription"),
                text("jpo"),
                text("firstPaymentPeriod"),
                text("bonusFirstPaymentPeriod"),
                text("aosa"),
                flag("withCapture"),
                text("emvData"),
                text("ksn"),
                flag("signExist", kRequired)};
    case Command::EmvclAuthorize:
        return {text("orderReferenceID", kRequired),
                text("paymentMethodCode"),
                text("cardReaderId"),
                decimal("amount"),
                text("orderDescription"),
                text("jpo"),
                text("emvData"),
                text("ksn"),
                text("firstPaymentPeriod"),
                text("bonusFirstPaymentPeriod"),
                text("aosa"),
                text("pinBlock"),
                number("pinLength"),
                flag("withCapture"),
                text("dataType", false, {"10", "11"}),
                flag("signExist", kRequired)};
    // signExist is the only key a capture must have; even orderID may be absent.
    case Command::Capture:
        return {text("firstPaymentPeriod"), text("bonusFirstPaymentPeriod"), text("orderID"),
                flag("signExist", kRequired)};
    // requestLocalizedText must be "0" here, while Config accepts both flag values.
    case Command::Inquiry:
        return {text("orderReferenceID", kRequired),
                text("requestLocalizedText", kRequired, {"0"})};
    // The one command that insists on pinBlock and pinLength.
    case Command::Refund:
        return {text("orderID", kRequired), text("pinBlock", kRequired),
                number("pinLength", kRequired), text("stripeData", kRequired),
                text("ksn", kRequired)};
    case Command::Cancel:
        return {text("orderID", kRequired)};
    case Command::Terminate:
        return {text("orderReferenceID", kRequired)};
    // Allowed values belong to the command, not the key name: dataType takes these four words
    // here, "10" or "11" in EmvclAuthorize, and any text in TCardAccount.
    case Command::MileAccural:
        return {text("orderReferenceID", kRequired),
                text("paymentMethodCode"),
                decimal("amount"),
                text("orderDescription"),
                text("dataType", false, {"manual", "jis1Track1", "jis2", "2dBarcode"}),
                text("amcNumber"),
                text("mileageMembershipNo"),
                text("cardReaderId"),
                text("stripeData"),
                text("ksn"),
                text("codeData")};
    // withCapture is required and fixed to "1" here, unlike the optional flag of the other payment
    // commands.
    case Command::MultiCodePayment:
        return {text("orderReferenceID", kRequired), text("paymentMethodCode", kRequired),
                decimal("amount", kRequired),        text("orderDescription", kRequired),
                text("terminalID", kRequired),       text("withCapture", kRequired, {"1"}),
                text("identityCode", kRequired)};
    case Command::TCardAccount:
        return {text("cardReaderId", kRequired), text("dataType", kRequired),
                text("stripeData", kRequired), text("ksn", kRequired)};
    // The count is checked only for being a text, not for holding digits.
    case Command::Search:
        return {text("transactionCount", kRequired), text("orderReferenceID"), text("orderID"),
                text("registeredTimeFrom"), text("registeredTimeTo")};
    // paymentMethodCode is an array of texts here and a single text in the other tables.
    case Command::Report:
        return {text("reportTimeFrom", kRequired), text("reportTimeTo", kRequired),
                texts("paymentMethodCode", kRequired), texts("orderStatus", kRequired)};
    case Command::Receipt:
        return {text("email", kRequired), text("orderID", kRequired)};
    case Command::Resend:
        return {text("email", kRequired), text("orderID", kRequired), text("mailType", kRequired)};
    case Command::Change:
        return {text("oldPasswd", kRequired), text("newPasswd", kRequired)};
    // These commands have no table. They are listed instead of covered by a default, so a compiler
    // that checks switches can point out a newly added command.
    case Command::Login:
    case Command::Alipay:
    case Command::WeChat:
    case Command::LinePay:
    case Command::DocomoPay:
    case Command::PayPay:
        break;
    }
    return {};
}

// What is wrong with one value, or an empty text.
QString valueProblem(const BodyKey& key, const QJsonValue& value, bool upload) {
    // Static, so the pattern is compiled once. It takes "1500" and "-20" but not "", "+5" or
    // "1.5".
    static const QRegularExpression decimalForm(QStringLiteral("^-?[0-9]+$"));
    Kind kind = key.kind;
    // A multipart body carries numbers as their decimal text.
    if (upload && kind == Kind::Number)
        kind = Kind::DecimalText;
    // From here on kind counts, not key.kind, because an upload may have changed it.
    switch (kind) {
    case Kind::Text:
    case Kind::DecimalText:
        if (!value.isString())
            return QStringLiteral("is not a text");
        if (kind == Kind::DecimalText && !decimalForm.match(value.toString()).hasMatch())
            return QStringLiteral("is not a decimal text");
        if (!key.allowed.isEmpty() && !key.allowed.contains(value.toString()))
            return QStringLiteral("holds \"%1\"").arg(value.toString());
        return {};
    case Kind::Number:
        // toInteger() gives 0 for a number that is not whole, so 4.5 is compared with 0 and
        // reported, while 4.0 passes as 4.
        if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
            return QStringLiteral("is not a whole number");
        return {};
    case Kind::TextArray:
        if (!value.isArray())
            return QStringLiteral("is not an array");
        // An empty array passes, even for a required key.
        for (const QJsonValue& element : value.toArray())
            if (!element.isString())
                return QStringLiteral("holds a member that is not a text");
        return {};
    }
    return {};
}

} // namespace

// No value means there is no table to check against, which callers must tell apart from a body
// without problems.
std::optional<std::vector<BodyKey>> commandKeyList(TransactionCommandType command) {
    std::vector<BodyKey> keys = keyList(command);
    if (keys.empty())
        return std::nullopt;
    return keys;
}

QStringList checkBody(TransactionCommandType command, const QJsonObject& body, bool upload) {
    QStringList problems;
    // A missing or non-text txnType is compared as an empty text.
    const QJsonValue txnType = body.value(QStringLiteral("txnType"));
    if (txnType.toString() != TransactionCommandTypes::rawValue(command))
        problems << QStringLiteral("txnType is not \"%1\"")
                        .arg(TransactionCommandTypes::rawValue(command));
    if (!body.value(QStringLiteral("txnVersion")).isString())
        problems << QStringLiteral("txnVersion is missing or not a text");

    const auto keys = commandKeyList(command);
    // Without a table no key can be called unknown or missing, so only the two common checks
    // count.
    if (!keys)
        return problems;
    for (const BodyKey& key : *keys) {
        // A key that is present with a null value does not count as missing; it goes on to
        // valueProblem and is reported for its type.
        if (!body.contains(key.name)) {
            if (key.required)
                problems << key.name + QStringLiteral(" is missing");
            continue;
        }
        const QString problem = valueProblem(key, body.value(key.name), upload);
        if (!problem.isEmpty())
            problems << key.name + QLatin1Char(' ') + problem;
    }
    // Finds misspelt keys: "amout" matches no table entry and is reported, even where "amount"
    // itself is optional.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() == QLatin1String("txnType") || it.key() == QLatin1String("txnVersion"))
            continue;
        const bool known = std::any_of(keys->begin(), keys->end(),
                                       [&](const BodyKey& k) { return k.name == it.key(); });
        if (!known)
            problems << it.key() + QStringLiteral(" is not a key of this command");
    }
    return problems;
}

} // namespace zorv::sim
