/*
 * Scripts wallet payments and inquiries by laying JSON fragments over ready-made replies. A
 * payment starts from defaultReply, takes the paid wallet's fields and then the overlay of the
 * matching row, so later layers win. An inquiry runs the script from inquiryScript, reopens its
 * body and adds the wallet's fields to the order record.
 */
#include "sim/gateway/WalletScripts.h"

#include "sim/gateway/CommandReplies.h"

#include <QJsonDocument>

namespace zorv::sim {

namespace {

// What a paid wallet order carries beyond the order itself.
const char kPaidFields[] = R"({
    "paymentMethodCode": "060", "paymentSource": "PAYPAY", "discountAmount": "100",
    "cardNumberToken": "TKN-7788", "centerAcquirerID": "ACQ01", "centerTradeID": "TRD-5501",
    "centerProcessID": "PRC-42", "centerReferenceCode": "REF-9", "centerTransactionType": "SALE",
    "centerTransactionDatetime": "20261214103000", "centerTerminalID": "TERM-3",
    "centerMerchantID": "MER-77", "centerMerchantName": "Zorv Coffee",
    "receiptURL": "https://receipts.example/r/1"})";

struct Row {
    WalletAnswer answer;
    // Members laid over the command's own success reply; null leaves it.
    const char* overlay;
};

// A refusal or pending overlay replaces just the members it names; the paid fields beneath, such
// as cardNumberToken, remain in the reply.
const Row kRows[] = {
    {WalletAnswer::Paid, kPaidFields},
    {WalletAnswer::PaidEmptyAmount, R"({"amount": ""})"},
    {WalletAnswer::PaidEmptyMethod, R"({"paymentMethodCode": ""})"},
    {WalletAnswer::Refused113,
     R"({"status": "failure", "resultCode": "113", "message": "The code could not be used.",
         "paymentMethodCode": "060", "orderID": "ORD-113"})"},
    {WalletAnswer::Refused,
     R"({"status": "failure", "resultCode": "A02", "message": "Refused.",
         "orderID": "ORD-A02", "transactionID": "TXN-A02"})"},
    {WalletAnswer::OtherStatus,
     R"({"status": "pending", "resultCode": "X99", "message": "Wait."})"},
};

// Text that fails to parse gives an empty object, so a typing error in a fragment shows up as a
// missing overlay, not as an error.
QJsonObject parsed(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// A value under an existing key is replaced, and nested objects are replaced whole, not merged.
void lay(QJsonObject& onto, const QJsonObject& overlay) {
    for (auto it = overlay.begin(); it != overlay.end(); ++it)
        onto.insert(it.key(), it.value());
}

} // namespace

FakeGateway::Script walletPaymentScript(WalletAnswer answer) {
    return [answer](const RecordedRequest& request) {
        // Handled ahead of the table, which has no row for it.
        if (answer == WalletAnswer::Unanswered)
            return ScriptedReply::held();
        QJsonObject reply = defaultReply(TransactionCommandType::MultiCodePayment, request.json());
        lay(reply, parsed(kPaidFields));
        for (const Row& row : kRows)
            if (row.answer == answer)
                lay(reply, parsed(row.overlay));
        return ScriptedReply::json(reply);
    };
}

FakeGateway::Script walletInquiryScript(OrderState state) {
    const FakeGateway::Script order = inquiryScript(state);
    return [order](const RecordedRequest& request) {
        ScriptedReply reply = order(request);
        QJsonObject body = QJsonDocument::fromJson(reply.body).object();
        // A NoOrder reply has no record, and none is created for it.
        if (body.contains(QStringLiteral("orderInfo"))) {
            QJsonObject record = body.value(QStringLiteral("orderInfo")).toObject();
            // kPaidFields names neither orderStatus nor orderProcessCode, so the values set for
            // the state survive.
            lay(record, parsed(kPaidFields));
            record.insert(QStringLiteral("amount"), QStringLiteral("1234567"));
            record.insert(QStringLiteral("transactionID"), QStringLiteral("TXN-INQ"));
            body.insert(QStringLiteral("orderInfo"), record);
        }
        return ScriptedReply::json(body);
    };
}

} // namespace zorv::sim
