// How each call that answers from one gateway reply carries the keys a host
// reads for a code and an order, for every kind of reply: the gateway's code
// as it gave it (the empty text included), no code where no reply came, and
// an order named by its number or, in a success whose reply gave none, null:
// never the empty text, which a host would file as an order.
#include "sim/gateway/FakeGateway.h"
#include "support/AnswerKeyShown.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace zorv;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

using Call = void (ZorvHandler::*)(const ZorvRequestDictionary&, const ZorvRequestDictionary&,
                                   ZorvCompletion);

enum class Names { NoOrder, Order };

struct PublicCall {
    const char* name;
    Call call;
    std::vector<std::pair<const ZorvRequestParam& (*)(), const char*>> request;
    Names names;
};

const PublicCall kCalls[] = {
    {"refund", &ZorvHandler::requestRefund, {{&K::orderId, "OD1"}}, Names::Order},
    {"cancel", &ZorvHandler::requestCancel, {{&K::orderId, "OD1"}}, Names::Order},
    {"history", &ZorvHandler::requestSearchTransactionHistory, {}, Names::NoOrder},
    {"receipt",
     &ZorvHandler::requestSendReceipt,
     {{&K::orderId, "OD1"}, {&K::email, "shop@example.invalid"}},
     Names::NoOrder},
    {"password",
     &ZorvHandler::requestChangePassword,
     {{&K::oldPasswd, "Old1"}, {&K::newPasswd, "New1"}},
     Names::NoOrder},
    {"report",
     &ZorvHandler::requestReport,
     {{&K::reportTimeFrom, "20260101000000"}, {&K::reportTimeTo, "20260131235959"}},
     Names::NoOrder},
    {"point card",
     &ZorvHandler::requestTCardAccount,
     {{&K::cardReaderId, "SN1"},
      {&K::dataType, "1"},
      {&K::stripeData, "A1B2"},
      {&K::ksn, "FFFF0011223344000009"}},
     Names::NoOrder},
};

// One kind of reply and the keys every call answers it with, as shownKey()
// writes them ("-" no key, "null", "\"\"" the empty text). `orderId` is for
// a call whose answer names an order; the others never carry the key.
struct ReplyKind {
    const char* name;
    sim::ScriptedReply reply;
    const char* status;
    const char* errorCode;
    const char* resultCode;
    const char* orderId;
};

const QString kUser = QStringLiteral("merchant-0042");
const QString kPassword = QStringLiteral("pa55-word!");

} // namespace

TEST(AnswerShapes, EveryGatewayCallCarriesTheReplysCodeAndNamesNoEmptyOrder) {
    sim::FakeGateway gateway;
    ASSERT_TRUE(gateway.listenPlain());
    gateway.setAccount(kUser, kPassword);
    ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder("answer-shapes-gateway")));
    ZorvRequestDictionary header;
    header.insert(K::userId(), kUser);
    header.insert(K::userPassword(), kPassword);
    header.insert(K::locale(), "en");

    const ReplyKind kinds[] = {
        {"success",
         sim::ScriptedReply::json(
             {{"status", "success"}, {"resultCode", "000"}, {"orderID", "OD7"}}),
         "success", "-", "000", "OD7"},
        {"success without a code or an order", sim::ScriptedReply::json({{"status", "success"}}),
         "success", "-", "\"\"", "null"},
        {"refusal",
         sim::ScriptedReply::json(
             {{"status", "failure"}, {"resultCode", "102"}, {"message", "Refused."}}),
         "failure", "102", "102", "-"},
        {"refusal without a code", sim::ScriptedReply::json({{"status", "failure"}}), "failure",
         "\"\"", "\"\"", "-"},
        {"no reply", sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close), "failure",
         "1006", "-", "-"},
    };
    for (const ReplyKind& kind : kinds) {
        gateway.setFault(
            [reply = kind.reply](const sim::RecordedRequest&) { return std::optional(reply); });
        for (const PublicCall& c : kCalls) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            ZorvRequestDictionary request;
            for (const auto& [key, text] : c.request)
                request.insert(key(), QString::fromLatin1(text));
            auto answers = std::make_shared<std::vector<ZorvResponseDictionary>>();
            ZorvHandler handler;
            (handler.*c.call)(header, request, [answers](const ZorvResponseDictionary& r) {
                answers->push_back(r);
            });
            ASSERT_TRUE(test::runUntil([&] { return !answers->empty(); }));
            test::drainEvents();
            ASSERT_EQ(answers->size(), 1u);
            const ZorvResponseDictionary& answer = answers->front();
            const std::string json = answer.toJson().toStdString();
            EXPECT_EQ(test::shownKey(answer, R::status()), kind.status) << json;
            EXPECT_EQ(test::shownKey(answer, R::errorCode()), kind.errorCode) << json;
            EXPECT_EQ(test::shownKey(answer, R::resultCode()), kind.resultCode) << json;
            EXPECT_EQ(test::shownKey(answer, R::orderId()),
                      c.names == Names::Order ? kind.orderId : "-")
                << json;
            EXPECT_EQ(test::shownKey(answer, R::orderReferenceId()), "-") << json;
        }
    }
}

// Refused before anything goes out: the parameter error alone, no code and
// no order of a reply.
TEST(AnswerShapes, ACallRefusedAtOnceCarriesNoReplysKeys) {
    ZorvRequestDictionary header;
    header.insert(K::userId(), kUser);
    header.insert(K::userPassword(), kPassword);
    for (const PublicCall& c : kCalls) {
        if (c.request.empty())
            continue; // the history search needs no request key
        SCOPED_TRACE(c.name);
        std::vector<ZorvResponseDictionary> answers;
        ZorvHandler handler;
        (handler.*c.call)(header, {},
                          [&](const ZorvResponseDictionary& r) { answers.push_back(r); });
        ASSERT_EQ(answers.size(), 1u);
        const ZorvResponseDictionary& answer = answers.front();
        EXPECT_EQ(answer.text(R::errorCode()), "3300");
        for (const ZorvResponseParam& key : {R::resultCode(), R::orderId(), R::orderReferenceId()})
            EXPECT_EQ(test::shownKey(answer, key), "-") << answer.toJson().toStdString();
    }
}
