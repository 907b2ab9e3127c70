// The rig's money check read on recorded exchanges: money stays taken until
// a withdrawal or cancel names the order that took it.
#include "FaultRig.h"

#include <QJsonDocument>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;

// One exchange as the fake gateway records it; status 0 for a reply lost.
sim::RecordedRequest exchange(Command command, const QJsonObject& request, const QJsonObject& reply,
                              int status = 200) {
    sim::RecordedRequest r;
    r.command = command;
    r.body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    r.replyStatus = status;
    if (status != 0)
        r.replyBody = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    return r;
}

const QJsonObject kSuccess{{"status", "success"}, {"resultCode", "000"}};

QJsonObject success(const QJsonObject& members) {
    QJsonObject reply = kSuccess;
    for (auto it = members.begin(); it != members.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

// The payment's order is reference REF-1, order ORD-1, paid by wallet or card;
// the other call's cancel names ORD-OTHER.
const sim::RecordedRequest kWalletPaid =
    exchange(Command::MultiCodePayment, {{"orderReferenceID", "REF-1"}, {"withCapture", "1"}},
             success({{"orderID", "ORD-1"}}));
const sim::RecordedRequest kWalletLost = exchange(
    Command::MultiCodePayment, {{"orderReferenceID", "REF-1"}, {"withCapture", "1"}}, {}, 0);
const sim::RecordedRequest kFoundCaptured =
    exchange(Command::Inquiry, {{"orderReferenceID", "REF-1"}},
             success({{"orderInfo", QJsonObject{{"orderReferenceID", "REF-1"},
                                                {"orderID", "ORD-1"},
                                                {"orderProcessCode", "00"},
                                                {"orderStatus", "capture"}}}}));
// A card approval without its capture, then the capture naming the order.
const sim::RecordedRequest kApproved =
    exchange(Command::Payment, {{"orderReferenceID", "REF-1"}}, success({{"orderID", "ORD-1"}}));
const sim::RecordedRequest kCaptured =
    exchange(Command::Capture, {{"orderID", "ORD-1"}}, success({{"orderID", "ORD-1"}}));
const sim::RecordedRequest kOwnWithdrawn =
    exchange(Command::Terminate, {{"orderReferenceID", "REF-1"}}, kSuccess);
const sim::RecordedRequest kOwnCancelled =
    exchange(Command::Cancel, {{"orderID", "ORD-1"}}, success({{"orderID", "ORD-1"}}));
const sim::RecordedRequest kOtherCancelled =
    exchange(Command::Cancel, {{"orderID", "ORD-OTHER"}}, success({{"orderID", "ORD-OTHER"}}));
const sim::RecordedRequest kOtherWithdrawn =
    exchange(Command::Terminate, {{"orderReferenceID", "REF-OTHER"}}, kSuccess);

TEST(MoneyCheck, OnlyTheOrdersOwnWithdrawalOrCancelGivesItBack) {
    struct Case {
        const char* name;
        std::vector<sim::RecordedRequest> requests;
        bool taken;
    };
    const Case cases[] = {
        {"wallet paid, another call cancels another order", {kWalletPaid, kOtherCancelled}, true},
        {"wallet paid, its own order cancelled", {kWalletPaid, kOwnCancelled}, false},
        {"wallet's reply lost, inquiry finds it captured, another order cancelled",
         {kWalletLost, kFoundCaptured, kOtherCancelled},
         true},
        {"wallet's reply lost, inquiry finds it captured, its order cancelled",
         {kWalletLost, kFoundCaptured, kOwnCancelled},
         false},
        {"card captured, another order withdrawn", {kApproved, kCaptured, kOtherWithdrawn}, true},
        {"card captured, withdrawn by its reference", {kApproved, kCaptured, kOwnWithdrawn}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moneyStaysTaken(c.requests), c.taken);
    }
}

} // namespace
} // namespace zorv::test
