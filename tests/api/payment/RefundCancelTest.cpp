/*
 * Runs a refund and a cancel through the same tests, because both take an order and answer through
 * a completion. A test that needs a particular reply scripts or queues it on the fake gateway
 * first, then calls run() with a request from withOrder(), and compares the answer with what the
 * gateway recorded. The reply has to be in place before run(), which returns only once the answer
 * has come or the wait has given up. The transaction entity is shared by the whole process, so the
 * fixture resets it on both sides of a test.
 */
#include "MerchantAccount.h"
#include "entities/PmCancelEntity.h"
#include "entities/PmRefundEntity.h"
#include "gateway/JsonUtility.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/TransactionCommandType.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "sim/gateway/FakeGateway.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zorv;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

using Call = void (ZorvHandler::*)(const ZorvRequestDictionary&, const ZorvRequestDictionary&,
                                   ZorvCompletion);

struct Kind {
    const char* name;
    Call call;
    TransactionCommandType command;
};

// Two tests pick rows by position: kKinds[0] must stay the refund and kKinds[1] the cancel. A new
// row is also run by the loops, and the success test decodes whatever is not a refund as a cancel.
const Kind kKinds[] = {
    {"refund", &ZorvHandler::requestRefund, TransactionCommandType::Refund},
    {"cancel", &ZorvHandler::requestCancel, TransactionCommandType::Cancel},
};

// A refund or a cancel through the facade against a fake gateway; the
// session holds an earlier payment's reference that must not leak.
class RefundCancel : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown. The account is
    // the same pair that header() sends.
    void SetUp() override {
        ASSERT_TRUE(gateway.listenPlain());
        gateway.setAccount(kUser, kPassword);
        ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder("refund-cancel-gateway")));
        PmTransactionEntity::instance().reset(false);
        // Deliberately not empty, so that an answer which copied the session's reference would
        // show it to the checks on orderReferenceId.
        PmTransactionEntity::instance().orderReferenceId = QStringLiteral("KXNQBLWE-EARLIER");
    }
    void TearDown() override {
        // Drained first, so that events left by the test run while the gateway member still
        // exists.
        test::drainEvents();
        PmTransactionEntity::instance().reset(false);
    }

    static ZorvRequestDictionary header() {
        ZorvRequestDictionary h;
        h.insert(K::userId(), kUser);
        h.insert(K::userPassword(), kPassword);
        h.insert(K::locale(), "en");
        return h;
    }

    // Runs `kind` and waits for its one answer; `synchronous` tells whether
    // it came before the call returned.
    ZorvResponseDictionary run(const Kind& kind, const ZorvRequestDictionary& request,
                               bool* synchronous = nullptr) {
        // The completion captures these locals by reference, so they have to outlive every answer;
        // the drain further down lets a queued one land before they go.
        int calls = 0;
        ZorvResponseDictionary response;
        ZorvHandler handler;
        (handler.*kind.call)(header(), request, [&](const ZorvResponseDictionary& r) {
            ++calls;
            response = r;
        });
        // Read before the event loop is pumped, so a count of 1 can only come from inside the
        // handler's call. No answer yet gives false.
        if (synchronous)
            *synchronous = calls == 1;
        // The wait ends at the first answer. The drain after it lets a queued second one raise the
        // count to 2, which the next check reports.
        EXPECT_TRUE(test::runUntil([&] { return calls > 0; }));
        test::drainEvents();
        EXPECT_EQ(calls, 1);
        return response;
    }

    // The key is inserted even for an empty order, which makes withOrder("") a different request
    // from {}, where the key is missing.
    static ZorvRequestDictionary withOrder(const QString& orderID) {
        ZorvRequestDictionary d;
        d.insert(K::orderId(), orderID);
        return d;
    }

    sim::FakeGateway gateway;
};

} // namespace

TEST_F(RefundCancel, AMissingOrderAnswers3300AtOnceAndSendsNothing) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        bool synchronous = false;
        const ZorvResponseDictionary r = run(kind, {}, &synchronous);
        EXPECT_TRUE(synchronous);
        EXPECT_EQ(r.text(R::status()), "failure");
        EXPECT_EQ(r.text(R::errorCode()), "3300");
        EXPECT_FALSE(r.text(R::errorMessage()).isEmpty());
        EXPECT_FALSE(r.contains(R::orderReferenceId()));
    }
    // The list is not cleared between the two kinds, so one check after the loop covers both.
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(RefundCancel, AnEmptyOrderIsSentByTheRefundOnly) {
    bool synchronous = false;
    // The cancel goes first because it must leave the request list empty; the refund's single
    // request can then be counted from zero.
    ZorvResponseDictionary r = run(kKinds[1], withOrder(""), &synchronous);
    EXPECT_TRUE(synchronous);
    EXPECT_EQ(r.text(R::errorCode()), "3300");
    EXPECT_TRUE(gateway.requests().empty());

    // Refusing with A03 tells the two paths apart: a local refusal would answer 3300, so A03
    // proves that the answer came from the gateway.
    gateway.setCommandScript(TransactionCommandType::Refund, [](const sim::RecordedRequest&) {
        return sim::ScriptedReply::json(
            {{"status", "failure"}, {"resultCode", "A03"}, {"message", "no such order"}});
    });
    r = run(kKinds[0], withOrder(""));
    ASSERT_EQ(gateway.requests().size(), 1u);
    const QJsonObject body = gateway.requests().back().json();
    // Checked apart from the value, since a missing key would also read as an empty string.
    EXPECT_TRUE(body.contains("orderID"));
    EXPECT_EQ(body.value("orderID").toString(), "");
    EXPECT_EQ(r.text(R::errorCode()), "A03");
}

TEST_F(RefundCancel, ASuccessIsExactlyTheEntityAnswerWithinTheReplyTurn) {
    const QJsonObject reply{{"status", "success"},
                            {"resultCode", "000"},
                            {"txnVersion", "1"},
                            {"orderID", "ORD-77"},
                            {"transactionID", "TXN-9"},
                            {"paymentMethodCode", "001"},
                            {"cardNumber", "411111******1111"},
                            {"paymentTime", "20261214120000"}};
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Cleared for each kind, so that the size of 1 below counts this kind's request alone.
        gateway.clearRequests();
        gateway.setCommandScript(kind.command, [reply](const sim::RecordedRequest&) {
            return sim::ScriptedReply::json(reply);
        });
        // Starts as the wrong value, so the check fails unless run() has really set it.
        bool synchronous = true;
        const ZorvResponseDictionary r = run(kind, withOrder("ORD-77"), &synchronous);
        EXPECT_FALSE(synchronous);
        ASSERT_EQ(gateway.requests().size(), 1u);
        EXPECT_EQ(gateway.requests().back().json().value("orderID").toString(), "ORD-77");

        // Decoding the same reply straight into the entity gives the expected dictionary, so a key
        // that the facade adds or loses on the way breaks the equality. A change in the entity's
        // own mapping moves both sides together, which is why the order is also checked against a
        // literal.
        ZorvResponseDictionary expected;
        if (kind.command == TransactionCommandType::Refund) {
            auto entity = std::dynamic_pointer_cast<PmRefundEntity>(
                JsonUtility::decodeEntity(reply, PmRefundEntity::staticClass()));
            ASSERT_TRUE(entity);
            expected = entity->convertEntityToResponseDic();
        } else {
            auto entity = std::dynamic_pointer_cast<PmCancelEntity>(
                JsonUtility::decodeEntity(reply, PmCancelEntity::staticClass()));
            ASSERT_TRUE(entity);
            expected = entity->convertEntityToResponseDic();
        }
        EXPECT_EQ(r, expected) << r.toJson().toStdString();
        EXPECT_EQ(r.text(R::orderId()), "ORD-77");
        EXPECT_FALSE(r.contains(R::orderReferenceId()));
    }
}

struct FailureCase {
    const char* name;
    sim::ScriptedReply reply;
    const char* errorCode;
    const char* resultCode; // null: no result code in the answer
};

TEST_F(RefundCancel, FailuresCarryTheCodeAndNothingOfThePaymentSession) {
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    // The HTTP 500 row has a body that says success and still expects 1006 without a result code:
    // the HTTP status outweighs the body. Only the refusal, a readable reply, brings its own code
    // A03 into the answer.
    const FailureCase cases[] = {
        {"gateway refuses",
         sim::ScriptedReply::json(
             {{"status", "failure"}, {"resultCode", "A03"}, {"message", "the gateway's own text"}}),
         "A03", "A03"},
        {"HTTP 500", sim::ScriptedReply::json({{"status", "success"}}, 500), "1006", nullptr},
        {"connection dropped", sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close),
         "1006", nullptr},
        {"not JSON",
         [] {
             sim::ScriptedReply r;
             r.contentType = "text/html";
             r.body = "<html>maintenance</html>";
             return r;
         }(),
         "1006", nullptr},
    };
    for (const Kind& kind : kKinds) {
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            // One reply is queued for each run, which keeps the eight runs, two kinds by four
            // cases, in step with their rows.
            gateway.enqueue(c.reply);
            const ZorvResponseDictionary r = run(kind, withOrder("ORD-1"));
            EXPECT_EQ(r.text(R::status()), "failure");
            EXPECT_EQ(r.text(R::errorCode()), c.errorCode);
            EXPECT_FALSE(r.text(R::errorMessage()).isEmpty());
            // The gateway's wording must not reach the host; the check after the loops shows where
            // the text comes from instead.
            EXPECT_NE(r.text(R::errorMessage()), "the gateway's own text");
            if (c.resultCode) {
                EXPECT_EQ(r.text(R::resultCode()), c.resultCode);
            } else {
                EXPECT_FALSE(r.contains(R::resultCode()));
            }
            EXPECT_FALSE(r.contains(R::orderReferenceId())) << r.toJson().toStdString();
        }
    }
    // The lambda runs one more refused cancel, and its message must be exactly what
    // resultCodeMessage gives for A03.
    EXPECT_EQ(ZorvHandler::resultCodeMessage("A03", false), [&] {
        gateway.enqueue(cases[0].reply);
        return run(kKinds[1], withOrder("ORD-1")).text(R::errorMessage());
    }());
}

TEST_F(RefundCancel, TheFakeGatewaysOwnRepliesNameTheOrder) {
    // Nothing is scripted or queued here, so these answers rest on the gateway's default replies,
    // which must repeat the order they were sent.
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const ZorvResponseDictionary r = run(kind, withOrder("ORD-9"));
        EXPECT_EQ(r.text(R::status()), "success");
        EXPECT_EQ(r.text(R::orderId()), "ORD-9");
        EXPECT_EQ(r.text(R::paymentMethodCode()), "001");
        EXPECT_EQ(r.text(R::cardNumber()), "411111******1111");
    }
}
