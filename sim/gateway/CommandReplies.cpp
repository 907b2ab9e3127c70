/*
 * Makes a success reply from the request, fixed values and the clock, with no record of earlier
 * requests. defaultReply takes the members that belong to the command from commandMembers, then
 * adds the status, the result code and the request's version. The sale cases build on saleReply,
 * and card sales extend it through addCardSale. Order ids come from orderIdFor, so replies to
 * separate requests for one order agree without shared state. A value copied from a key the
 * request lacks is left out, since QJsonObject drops an undefined value.
 */
#include "sim/gateway/CommandReplies.h"

#include <QDateTime>
#include <QJsonArray>

namespace zorv::sim {

namespace {

using Command = TransactionCommandType;

// An orderID in the request wins; one that is missing, empty or not a JSON string counts as not
// given. Otherwise the hash of the reference is reduced to at most eight digits and padded with
// zeros: a remainder of 4711 gives "ORD00004711". Two references can share an id.
QString orderIdFor(const QJsonObject& request) {
    const QString given = request.value(QStringLiteral("orderID")).toString();
    if (!given.isEmpty())
        return given;
    // Stable for one order reference, so a later inquiry names the same order.
    const QString reference = request.value(QStringLiteral("orderReferenceID")).toString();
    // qHash gets no seed here, so the random seed of QHash tables has no part in the id.
    return QStringLiteral("ORD%1").arg(qHash(reference) % 100000000u, 8, 10, QLatin1Char('0'));
}

// The caller picks the key the reference goes back under, because one command spells it
// differently. The amount keeps the JSON type it was sent with, so a text amount comes back as
// text. The payment time is the current UTC time in 14 digits.
QJsonObject saleReply(const QJsonObject& request, const QString& referenceKey) {
    return {{referenceKey, request.value(QStringLiteral("orderReferenceID"))},
            {QStringLiteral("orderID"), orderIdFor(request)},
            {QStringLiteral("transactionID"), QStringLiteral("TXN0001")},
            {QStringLiteral("amount"), request.value(QStringLiteral("amount"))},
            {QStringLiteral("totalAmount"), request.value(QStringLiteral("amount"))},
            {QStringLiteral("paymentTime"),
             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"))}};
}

// What a card sale answers beyond the order: the card as the gateway shows
// it (masked), its brand and the codes of the approval.
void addCardSale(QJsonObject& reply, const QJsonObject& request) {
    // A jpo that is absent, empty or not a string is answered as "10"; any other text is echoed.
    const QString jpo = request.value(QStringLiteral("jpo")).toString();
    reply.insert(QStringLiteral("cardNumber"), QStringLiteral("411111******1111"));
    reply.insert(QStringLiteral("cardProviderCode"), QStringLiteral("VI"));
    reply.insert(QStringLiteral("acquirerCode"), QStringLiteral("0101"));
    reply.insert(QStringLiteral("authCode"), QStringLiteral("A12345"));
    reply.insert(QStringLiteral("jpo"), jpo.isEmpty() ? QStringLiteral("10") : jpo);
}

QJsonObject commandMembers(Command command, const QJsonObject& request) {
    switch (command) {
    case Command::Payment:
    case Command::EmvAdvice:
    case Command::EmvclAuthorize:
    case Command::Capture: {
        QJsonObject reply = saleReply(request, QStringLiteral("orderReferenceID"));
        addCardSale(reply, request);
        return reply;
    }
    case Command::MileAccural:
        return saleReply(request, QStringLiteral("orderReferenceID"));
    case Command::EmvAuthorize: {
        // This reply spells the reference with a lower-case "d".
        QJsonObject reply = saleReply(request, QStringLiteral("orderReferenceId"));
        // Echoed as sent, without the "10" that addCardSale puts in for a missing one.
        reply.insert(QStringLiteral("jpo"), request.value(QStringLiteral("jpo")));
        // The issuer's answer for the card (its response code "00" under 8A,
        // then its authentication data), and verification results that ask
        // for no signature.
        reply.insert(QStringLiteral("emvData"), QStringLiteral("8A023030910A1A2B3C4D5E6F70803030"));
        reply.insert(QStringLiteral("cvmType"), QStringLiteral("1"));
        reply.insert(QStringLiteral("cvmr"), QStringLiteral("410302"));
        return reply;
    }
    case Command::MultiCodePayment: {
        QJsonObject reply = saleReply(request, QStringLiteral("orderReferenceID"));
        reply.insert(QStringLiteral("paymentMethodCode"),
                     request.value(QStringLiteral("paymentMethodCode")));
        reply.insert(QStringLiteral("paymentSource"), QStringLiteral("PayPay"));
        return reply;
    }
    // The order reads as captured even if no sale came before. Its id matches the sale's when both
    // requests carry the same reference and no orderID.
    case Command::Inquiry:
        return {{QStringLiteral("orderInfo"),
                 QJsonObject{{QStringLiteral("orderReferenceID"),
                              request.value(QStringLiteral("orderReferenceID"))},
                             {QStringLiteral("orderID"), orderIdFor(request)},
                             {QStringLiteral("orderProcessCode"), QStringLiteral("00")},
                             {QStringLiteral("orderStatus"), QStringLiteral("capture")}}}};
    case Command::Search:
        return {{QStringLiteral("orderInfos"), QJsonArray{}}};
    case Command::Report:
        // The filters go back as sent, beside totals and counts that are the number 0, not text.
        return {{QStringLiteral("reportTimeFrom"), request.value(QStringLiteral("reportTimeFrom"))},
                {QStringLiteral("reportTimeTo"), request.value(QStringLiteral("reportTimeTo"))},
                {QStringLiteral("paymentMethodCode"),
                 request.value(QStringLiteral("paymentMethodCode"))},
                {QStringLiteral("orderStatus"), request.value(QStringLiteral("orderStatus"))},
                {QStringLiteral("salesReport"),
                 QJsonObject{{QStringLiteral("captureTotalAmount"), 0},
                             {QStringLiteral("refundTotalAmount"), 0},
                             {QStringLiteral("differenceTotalAmount"), 0},
                             {QStringLiteral("captureCount"), 0},
                             {QStringLiteral("refundCount"), 0},
                             {QStringLiteral("differenceCount"), 0}}}};
    case Command::Refund:
    case Command::Cancel:
        // The order as a one-off card sale of this fake merchant.
        return {{QStringLiteral("orderID"), orderIdFor(request)},
                {QStringLiteral("transactionID"), QStringLiteral("TXN0002")},
                {QStringLiteral("paymentMethodCode"), QStringLiteral("001")},
                {QStringLiteral("cardNumber"), QStringLiteral("411111******1111")},
                {QStringLiteral("cardProviderCode"), QStringLiteral("V")},
                {QStringLiteral("jpo"), QStringLiteral("10")},
                {QStringLiteral("paymentTime"),
                 QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"))}};
    case Command::TCardAccount:
        return {{QStringLiteral("tcardNumber"), QStringLiteral("6000000000000000")}};
    // A command with no case still succeeds, because defaultReply adds the common members to this
    // empty object.
    default:
        return {};
    }
}

} // namespace

QJsonObject defaultReply(TransactionCommandType command, const QJsonObject& request) {
    QJsonObject reply = commandMembers(command, request);
    // Set after the command's members, so these values win if a case above sets the same key.
    reply.insert(QStringLiteral("status"), QStringLiteral("success"));
    reply.insert(QStringLiteral("resultCode"), QStringLiteral("000"));
    reply.insert(QStringLiteral("txnVersion"), request.value(QStringLiteral("txnVersion")));
    return reply;
}

} // namespace zorv::sim
