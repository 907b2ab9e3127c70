// The one place answers are written: no order key without an order, no
// reference key without a reference, and no empty result code, whatever
// built the answer; and every call's answer passes it on its way to the
// host.
#include "api/AnswerKeys.h"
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

// A value as a row gives it: null for "null", none for "-".
std::optional<ZorvResponseValue> valueOf(const char* given) {
    if (QLatin1String(given) == QLatin1String("-"))
        return std::nullopt;
    if (QLatin1String(given) == QLatin1String("null"))
        return ZorvResponseValue::null();
    return ZorvResponseValue(QString::fromLatin1(given == QLatin1String("\"\"") ? "" : given));
}

} // namespace

TEST(AnswerKeys, AKeyWithoutAValueGoesOrIsNullInASuccess) {
    struct Case {
        const char* status;
        const ZorvResponseParam& (*key)();
        const char* given; // "-" no key, "null", "\"\"" the empty text
        const char* written;
    };
    const Case cases[] = {
        {"success", &R::orderId, "\"\"", "-"},
        {"success", &R::orderId, "null", "-"},
        {"success", &R::orderId, "OD1", "OD1"},
        {"failure", &R::orderId, "\"\"", "-"},
        {"failure", &R::orderId, "OD102", "OD102"},
        {"cancel", &R::orderId, "null", "-"},
        {"success", &R::orderReferenceId, "\"\"", "-"},
        {"failure", &R::orderReferenceId, "null", "-"},
        {"failure", &R::orderReferenceId, "R1", "R1"},
        // A success writes each of its keys: no code is null.
        {"success", &R::resultCode, "\"\"", "null"},
        {"success", &R::resultCode, "null", "null"},
        {"success", &R::resultCode, "000", "000"},
        {"success", &R::resultCode, "-", "-"},
        {"failure", &R::resultCode, "\"\"", "-"},
        {"failure", &R::resultCode, "null", "-"},
        {"failure", &R::resultCode, "102", "102"},
        {"cancel", &R::resultCode, "\"\"", "-"},
        // Every other key is left as it was built.
        {"success", &R::cardNumber, "\"\"", "\"\""},
        {"success", &R::cardNumber, "null", "null"},
        {"failure", &R::errorMessage, "\"\"", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.key().rawValue().toStdString() + " " +
                     c.given);
        ZorvResponseDictionary built;
        built.insert(R::status(), c.status);
        if (const auto value = valueOf(c.given))
            built.insert(c.key(), *value);
        const ZorvResponseDictionary answer = AnswerKeys::written(built);
        EXPECT_EQ(test::shownKey(answer, c.key()), c.written);
        EXPECT_EQ(answer.text(R::status()), c.status);
        // Nothing else changes: a key without a value goes, or stays.
        const bool goes = QLatin1String(c.written) == QLatin1String("-") &&
                          QLatin1String(c.given) != QLatin1String("-");
        EXPECT_EQ(answer.size(), built.size() - (goes ? 1 : 0));
    }
}

namespace {

using Call = void (ZorvHandler::*)(const ZorvRequestDictionary&, const ZorvRequestDictionary&,
                                   ZorvCompletion);

struct PublicCall {
    const char* name;
    Call call;
    std::vector<std::pair<const ZorvRequestParam& (*)(), const char*>> request;
};

const QString kUser = QStringLiteral("merchant-0042");
const QString kPassword = QStringLiteral("pa55-word!");

} // namespace

// Every call that answers from the gateway's reply, the gateway giving an
// empty order number and an empty result code, as a success and as a
// refusal: the host gets no order key, and a result code that is null in
// the success and absent from the failure. And a call refused at once.
TEST(AnswerKeys, EveryCallsAnswerPassesTheRule) {
    sim::FakeGateway gateway;
    ASSERT_TRUE(gateway.listenPlain());
    gateway.setAccount(kUser, kPassword);
    ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder("answer-keys-gateway")));
    ZorvRequestDictionary header;
    header.insert(K::userId(), kUser);
    header.insert(K::userPassword(), kPassword);
    header.insert(K::locale(), "en");

    const PublicCall calls[] = {
        {"refund", &ZorvHandler::requestRefund, {{&K::orderId, "OD1"}}},
        {"cancel", &ZorvHandler::requestCancel, {{&K::orderId, "OD1"}}},
        {"history", &ZorvHandler::requestSearchTransactionHistory, {}},
        {"receipt",
         &ZorvHandler::requestSendReceipt,
         {{&K::orderId, "OD1"}, {&K::email, "shop@example.invalid"}}},
        {"password",
         &ZorvHandler::requestChangePassword,
         {{&K::oldPasswd, "Old1"}, {&K::newPasswd, "New1"}}},
        {"report",
         &ZorvHandler::requestReport,
         {{&K::reportTimeFrom, "20260101000000"}, {&K::reportTimeTo, "20260131235959"}}},
        {"point card",
         &ZorvHandler::requestTCardAccount,
         {{&K::cardReaderId, "SN1"},
          {&K::dataType, "1"},
          {&K::stripeData, "A1B2"},
          {&K::ksn, "FFFF0011223344000009"}}},
    };
    for (const char* status : {"success", "failure"}) {
        gateway.setFault([status](const sim::RecordedRequest&) {
            return std::optional(sim::ScriptedReply::json({{"status", status},
                                                           {"resultCode", ""},
                                                           {"message", "Said nothing."},
                                                           {"orderID", ""}}));
        });
        for (const PublicCall& c : calls) {
            SCOPED_TRACE(std::string(c.name) + " answered " + status);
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
            EXPECT_EQ(answer.text(R::status()), status) << answer.toJson().toStdString();
            EXPECT_EQ(test::shownKey(answer, R::orderId()), "-") << answer.toJson().toStdString();
            EXPECT_EQ(test::shownKey(answer, R::resultCode()),
                      QLatin1String(status) == QLatin1String("success") ? "null" : "-")
                << answer.toJson().toStdString();
        }
    }

    // Refused before anything goes out: the same rule, and no empty keys.
    std::vector<ZorvResponseDictionary> refused;
    ZorvHandler handler;
    handler.requestRefund(header, {},
                          [&](const ZorvResponseDictionary& r) { refused.push_back(r); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused.front().text(R::errorCode()), "3300");
    EXPECT_EQ(test::shownKey(refused.front(), R::orderId()), "-");
    EXPECT_EQ(test::shownKey(refused.front(), R::resultCode()), "-");
}
