/*
 * Scripts the gateway's part in settling a payment. Both functions return closures that hold the
 * chosen command, answer or state and build the reply from the request at hand. Accepted commands
 * and inquiries start from defaultReply, while a refusal is built from scratch; an inquiry then
 * adjusts the order record from kOrders.
 */
#include "sim/gateway/SettlementScripts.h"

#include "sim/gateway/CommandReplies.h"

namespace zorv::sim {

namespace {

struct OrderRow {
    OrderState state;
    const char* processCode; // null: the member is left out
    const char* status;
};

// A state added to OrderState needs a row here, or inquiryScript reports it as having no order, as
// it does for NoOrder.
const OrderRow kOrders[] = {
    {OrderState::Captured, "00", "CAPTURE"},
    {OrderState::ProcessedNotCaptured, "00", "AUTH"},
    {OrderState::InProcess, "01", "AUTH"},
    {OrderState::NoFlag, nullptr, "AUTH"},
};

QJsonObject refusal(const QJsonObject& request) {
    return {{QStringLiteral("status"), QStringLiteral("failure")},
            {QStringLiteral("resultCode"), QString::fromLatin1(kRefusalCode)},
            {QStringLiteral("message"), QStringLiteral("This order has already been processed.")},
            {QStringLiteral("txnVersion"), request.value(QStringLiteral("txnVersion"))}};
}

} // namespace

FakeGateway::Script answerScript(TransactionCommandType command, Answer answer) {
    return [command, answer](const RecordedRequest& request) {
        switch (answer) {
        case Answer::Refused:
            return ScriptedReply::json(refusal(request.json()));
        case Answer::Unanswered:
            return ScriptedReply::held();
        case Answer::Accepted:
            break;
        }
        return ScriptedReply::json(defaultReply(command, request.json()));
    };
}

FakeGateway::Script inquiryScript(OrderState state) {
    return [state](const RecordedRequest& request) {
        QJsonObject reply = defaultReply(TransactionCommandType::Inquiry, request.json());
        QJsonObject order = reply.value(QStringLiteral("orderInfo")).toObject();
        // toObject() returned a copy, which is edited below and goes back in under a matching row.
        reply.remove(QStringLiteral("orderInfo"));
        for (const OrderRow& row : kOrders) {
            if (row.state != state)
                continue;
            // Cleared first so that a null processCode leaves no code behind from the default
            // record.
            order.remove(QStringLiteral("orderProcessCode"));
            if (row.processCode)
                order.insert(QStringLiteral("orderProcessCode"), row.processCode);
            order.insert(QStringLiteral("orderStatus"), row.status);
            reply.insert(QStringLiteral("orderInfo"), order);
        }
        return ScriptedReply::json(reply);
    };
}

} // namespace zorv::sim
