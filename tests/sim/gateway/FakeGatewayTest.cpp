/*
 * Checks that the fake gateway keeps replies and request records paired when requests overlap. The
 * overlap is built inside the fault callback: the capture's callback posts an inquiry, waits until
 * that is answered, and only then returns the capture's own reply. The records are compared once
 * both replies are out.
 */
#include "sim/gateway/FakeGateway.h"
#include "gateway/BrCommunicator.h"
#include "support/TestSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;

// Sends `command` to `gateway` with a digest the gateway accepts.
QNetworkReply* post(QNetworkAccessManager& client, const sim::FakeGateway& gateway,
                    Command command) {
    // The digest is computed from the same account and password the test gives to setAccount(), so
    // the two places must change together. The caller owns the returned reply; both callers put it
    // in a unique_ptr.
    QNetworkRequest request(QUrl(gateway.baseUrl() + TransactionCommandTypes::urlPath(command)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QString vendor = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    request.setRawHeader(
        "content-hmac", BrCommunicator::contentHmacValue(vendor, "merchant-1", "pass-1", command,
                                                         QStringLiteral("20261216120000000"), false)
                            .toUtf8());
    return client.post(request, QByteArray("{}"));
}

// The fault holds the capture's reply while the inquiry arrives and is
// answered (the records cleared first, in one row); the held reply then goes
// out. Each reply is booked on the record of the request it answers.
TEST(FakeGatewayRecords, AHeldReplyIsBookedOnTheRequestItAnswers) {
    struct Case {
        const char* name;
        bool clearWhileHeld;
    };
    const Case cases[] = {{"another request meanwhile", false},
                          {"records cleared, then another request", true}};
    // The two replies differ in status and in body, so a reply booked on the wrong record shows in
    // either field.
    const sim::ScriptedReply heldReply =
        sim::ScriptedReply::json({{"status", "failure"}, {"resultCode", "H01"}}, 409);
    const sim::ScriptedReply otherReply =
        sim::ScriptedReply::json({{"status", "success"}, {"resultCode", "000"}}, 201);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FakeGateway gateway;
        gateway.setAccount("merchant-1", "pass-1");
        ASSERT_TRUE(gateway.listenPlain());
        QNetworkAccessManager client;
        // Declared after the client, so the reply is destroyed before the manager that made it.
        std::unique_ptr<QNetworkReply> other;
        gateway.setFault([&](const sim::RecordedRequest& r) -> std::optional<sim::ScriptedReply> {
            // The inquiry posted below comes through this same callback while the capture's call
            // is still waiting. Answering it here at once keeps the nesting to one level.
            if (r.command != Command::Capture)
                return otherReply;
            // Removes the capture's own record while its reply is pending, so that reply has no
            // record left to be booked on.
            if (c.clearWhileHeld)
                gateway.clearRequests();
            other.reset(post(client, gateway, Command::Inquiry));
            const bool answered = runUntil([&] { return other->isFinished(); });
            EXPECT_TRUE(answered) << "the inquiry went unanswered while the capture was held";
            return heldReply;
        });
        std::unique_ptr<QNetworkReply> held(post(client, gateway, Command::Capture));
        ASSERT_TRUE(runUntil([&] { return held->isFinished(); }));
        EXPECT_EQ(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 409);

        const auto& records = gateway.requests();
        // Cleared, the list holds the inquiry alone; otherwise the capture is first and the
        // inquiry last, in order of arrival.
        ASSERT_EQ(records.size(), c.clearWhileHeld ? 1u : 2u);
        const sim::RecordedRequest& inquiry = records.back();
        EXPECT_EQ(inquiry.command, Command::Inquiry);
        // Booking the held reply on whichever record is newest would turn this 201 into 409, with
        // or without the clearing.
        EXPECT_EQ(inquiry.replyStatus, 201);
        EXPECT_EQ(inquiry.replyBody.toStdString(), otherReply.body.toStdString());
        if (!c.clearWhileHeld) {
            const sim::RecordedRequest& capture = records.front();
            EXPECT_EQ(capture.command, Command::Capture);
            EXPECT_EQ(capture.replyStatus, 409);
            EXPECT_EQ(capture.replyBody.toStdString(), heldReply.body.toStdString());
        }
    }
}

} // namespace
} // namespace zorv::test
