/*
 * Makes the fake gateway's replies to a mileage accrual. mileAccrualScript keeps the chosen answer
 * and code in a closure, which builds its reply from the JSON of the request it is handed.
 * Credited and refused replies start from defaultReply and overwrite members on top, so the other
 * members it set stay in the reply.
 */
#include "sim/gateway/MileageScripts.h"

#include "sim/gateway/CommandReplies.h"

namespace zorv::sim {

namespace {

// toString() gives an empty string for a missing or non-string member, so a number sent as a JSON
// number also falls back to kMemberNumber.
QString memberOf(const QJsonObject& request) {
    const QString typed = request.value(QStringLiteral("mileageMembershipNo")).toString();
    return typed.isEmpty() ? QString::fromLatin1(kMemberNumber) : typed;
}

QJsonObject credited(const QJsonObject& request) {
    QJsonObject reply = defaultReply(TransactionCommandType::MileAccural, request);
    const QString member = memberOf(request);
    const QString amc = request.value(QStringLiteral("amcNumber")).toString();
    reply.insert(QStringLiteral("status"), QStringLiteral("success"));
    reply.insert(QStringLiteral("resultCode"), QStringLiteral("000"));
    reply.insert(QStringLiteral("paymentMethodCode"),
                 request.value(QStringLiteral("paymentMethodCode")));
    // Without an amcNumber the member number stands in, so a request with neither gets 4021987650
    // in both members.
    reply.insert(QStringLiteral("amcNumber"), amc.isEmpty() ? member : amc);
    reply.insert(QStringLiteral("mileageMembershipNo"), member);
    reply.insert(QStringLiteral("usageType"), QStringLiteral("1"));
    reply.insert(QStringLiteral("lastUseDate"), QStringLiteral("20261201"));
    // Taken from the reply, not the request, so the link ends in the order ID this reply reports.
    reply.insert(QStringLiteral("receiptURL"),
                 QStringLiteral("https://receipt.example/m/") +
                     reply.value(QStringLiteral("orderID")).toString());
    return reply;
}

// Echoes the request's numbers without the fallback of memberOf. Inserting an undefined value
// removes the key, so a number the request left out is absent here too. Code 114 gives order ID
// ORDM114.
QJsonObject refused(const QJsonObject& request, const QString& code) {
    QJsonObject reply = defaultReply(TransactionCommandType::MileAccural, request);
    reply.insert(QStringLiteral("status"), QStringLiteral("failure"));
    reply.insert(QStringLiteral("resultCode"), code);
    reply.insert(QStringLiteral("message"), QStringLiteral("Refused with ") + code);
    reply.insert(QStringLiteral("orderID"), QStringLiteral("ORDM") + code);
    reply.insert(QStringLiteral("paymentMethodCode"),
                 request.value(QStringLiteral("paymentMethodCode")));
    reply.insert(QStringLiteral("amcNumber"), request.value(QStringLiteral("amcNumber")));
    reply.insert(QStringLiteral("mileageMembershipNo"),
                 request.value(QStringLiteral("mileageMembershipNo")));
    return reply;
}

} // namespace

FakeGateway::Script mileAccrualScript(MileageAnswer answer, const QString& resultCode) {
    return [answer, resultCode](const RecordedRequest& request) {
        switch (answer) {
        case MileageAnswer::Refused:
            return ScriptedReply::json(refused(request.json(), resultCode));
        case MileageAnswer::OtherStatus: {
            QJsonObject reply = refused(request.json(), resultCode);
            // The status alone differs from a refusal; code, message and order ID stay.
            reply.insert(QStringLiteral("status"), QStringLiteral("pending"));
            return ScriptedReply::json(reply);
        }
        case MileageAnswer::Unanswered:
            return ScriptedReply::endWith(ScriptedReply::Ending::Close);
        case MileageAnswer::Credited:
            break;
        }
        return ScriptedReply::json(credited(request.json()));
    };
}

} // namespace zorv::sim
