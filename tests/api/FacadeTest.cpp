#include "gateway/PcHttpConfig.h"
#include "gateway/ReaderVersionSource.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "sim/gateway/FakeGateway.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>

using namespace zorv;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

ZorvRequestDictionary paymentHeader() {
    ZorvRequestDictionary d;
    d.insert(K::userId(), "merchant01");
    d.insert(K::userPassword(), "Secret1");
    d.insert(K::readerType(), "ctMP200");
    return d;
}

ZorvRequestDictionary payment() {
    ZorvRequestDictionary d;
    d.insert(K::amount(), "1500");
    return d;
}

// A gateway address on this machine where nothing listens: a payment's
// configuration request fails at once.
bool pointAtNoGateway() {
    return sim::FakeGateway::pointLibraryAt(QStringLiteral("http://127.0.0.1:9/qlrt/App/"),
                                            test::makeTempFolder(QStringLiteral("no-gateway")));
}

// Records every answer with the thread it came on.
struct Recorder {
    std::vector<ZorvResponseDictionary> answers;
    bool allOnMainThread = true;
    ZorvCompletion completion() {
        return [this](const ZorvResponseDictionary& r) {
            allOnMainThread = allOnMainThread && isMainThread();
            answers.push_back(r);
        };
    }
};

} // namespace

TEST(Facade, PaymentRefundAndCancelRefuseAnIncompleteRequestBeforeReturning) {
    Recorder recorder;
    ZorvHandler handler;
    handler.requestRefund(paymentHeader(), {}, recorder.completion());
    handler.requestCancel(paymentHeader(), {}, recorder.completion());
    handler.startPayment(paymentHeader(), {}, recorder.completion());
    ASSERT_EQ(recorder.answers.size(), 3u);
    const char* codes[] = {"3300", "3300", "3301"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.answers[i].text(R::status()), "failure");
        EXPECT_EQ(recorder.answers[i].text(R::errorCode()), codes[i]);
    }
    test::drainEvents();
    EXPECT_EQ(recorder.answers.size(), 3u);
}

TEST(Facade, DroppedFacadeAndReplacedOperationsStillAnswer) {
    Recorder recorder;
    {
        ZorvHandler handler;
        handler.requestRefund(paymentHeader(), {}, recorder.completion());
        handler.requestRefund(paymentHeader(), {}, recorder.completion());
    }
    ASSERT_TRUE(test::runUntil([&] { return recorder.answers.size() == 2; }));
    test::drainEvents();
    EXPECT_EQ(recorder.answers.size(), 2u);
}

TEST(Facade, OnePaymentAtATimeFromAcceptanceToItsCompletion) {
    ASSERT_TRUE(pointAtNoGateway());
    ZorvHandler first;
    ZorvHandler second;
    Recorder running;
    Recorder refused;
    std::optional<ZorvResponseDictionary> fromInsideCompletion;
    first.startPayment(paymentHeader(), payment(), [&](const ZorvResponseDictionary& r) {
        running.answers.push_back(r);
        // The first payment is still running while its completion runs.
        second.startPayment(paymentHeader(), {},
                            [&](const ZorvResponseDictionary& x) { fromInsideCompletion = x; });
    });

    second.startPayment(paymentHeader(), {}, refused.completion());
    ASSERT_EQ(refused.answers.size(), 1u);
    EXPECT_EQ(refused.answers[0].text(R::errorCode()), "3999");
    EXPECT_EQ(refused.answers[0].text(R::errorMessage()), localizedStringEn("Zorv_SDK_Error_3999"));

    // The header checks come first.
    ZorvRequestDictionary noUser = paymentHeader();
    noUser.remove(K::userId());
    second.startPayment(noUser, {}, refused.completion());
    ASSERT_EQ(refused.answers.size(), 2u);
    EXPECT_EQ(refused.answers[1].text(R::errorCode()), "3201");

    // Without a completion nothing is reported, and nothing else happens.
    second.startPayment(paymentHeader(), {}, {});
    second.startPayment(noUser, {}, {});

    ASSERT_TRUE(test::runUntil([&] { return !running.answers.empty(); }));
    ASSERT_TRUE(fromInsideCompletion);
    EXPECT_EQ(fromInsideCompletion->text(R::errorCode()), "3999");

    // Once the facade has let the first payment go, the next one runs; with
    // no host window to show it on, it is called off.
    ASSERT_TRUE(test::runUntil(
        [] { return PmTransactionEntity::instance().sdkPaymentFinishStatus.get() == "idle"; }));
    Recorder next;
    second.startPayment(paymentHeader(), payment(), next.completion());
    EXPECT_TRUE(next.answers.empty());
    ASSERT_TRUE(test::runUntil([&] { return !next.answers.empty(); }));
    EXPECT_EQ(next.answers[0].text(R::status()), "cancel") << "no host window";
}

// The answer's turn drops the payment: a payment started from the next turn
// of the loop, however soon, runs; one started inside the answer is refused.
// The soonest is a call the answer posts: it runs before the payment itself
// is released.
TEST(Facade, APaymentStartedOnTheTurnAfterTheAnswerRuns) {
    const struct {
        const char* name;
        std::function<void(QObject*, std::function<void()>)> later;
    } ways[] = {
        {"posted call",
         [](QObject*, std::function<void()> start) {
             mainAsync(std::move(start));
         }},
        {"zero timer",
         [](QObject* context, std::function<void()> start) {
             QTimer::singleShot(0, context, std::move(start));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Recorder first;
        Recorder inside;
        Recorder next;
        ZorvHandler handler;
        QObject context;
        handler.startPayment(paymentHeader(), payment(), [&](const ZorvResponseDictionary& r) {
            first.answers.push_back(r);
            handler.startPayment(paymentHeader(), payment(), inside.completion());
            way.later(&context,
                      [&] { handler.startPayment(paymentHeader(), payment(), next.completion()); });
        });
        ASSERT_TRUE(test::runUntil([&] { return !next.answers.empty(); }));
        ASSERT_EQ(first.answers.size(), 1u);
        ASSERT_EQ(inside.answers.size(), 1u);
        EXPECT_EQ(inside.answers[0].text(R::errorCode()), "3999");
        // With no host window to show it on, the next payment is called off.
        EXPECT_EQ(next.answers[0].text(R::status()), "cancel")
            << next.answers[0].toJson().toStdString();
        test::drainEvents();
        EXPECT_EQ(next.answers.size(), 1u);
    }
}

TEST(Facade, PaymentRefusedWhileTheSessionIsNotIdle) {
    PmTransactionEntity::instance().sdkPaymentFinishStatus = QStringLiteral("doing");
    Recorder recorder;
    ZorvHandler handler;
    handler.startPayment(paymentHeader(), {}, recorder.completion());
    PmTransactionEntity::instance().sdkPaymentFinishStatus = QStringLiteral("idle");
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.answers[0].text(R::errorCode()), "3999");
}

TEST(Facade, InitSdkClearsCredentialsAndHandsTheReaderToItsController) {
    PcHttpConfig::instance().setLoginId("left-over");
    PcCardReaderMP200Controller& reader = PcCardReaderMP200Controller::instance();
    reader.mp200Connect().setNameOfInitiative("zorv::SomeScene");
    ZorvHandler::initSdk();
    EXPECT_TRUE(PcHttpConfig::instance().loginId().isEmpty());
    EXPECT_EQ(reader.mp200Connect().nameOfInitiative(), reader.className());

    // Requests name the version the reader last reported.
    reader.mp200Data().setMp200AppVersion("2.31.07");
    EXPECT_EQ(ReaderVersionSource::mp200AppVersion(), "2.31.07");
    reader.resetMP200Data();
    EXPECT_EQ(ReaderVersionSource::mp200AppVersion(), ReaderVersionSource::unknownVersion);
}

TEST(Facade, APaymentsEndLiftsOneLevelOfInputSuspension) {
    ASSERT_TRUE(pointAtNoGateway());
    Application& app = Application::shared();
    for (const bool withCompletion : {true, false}) {
        SCOPED_TRACE(withCompletion);
        app.beginIgnoringInteractionEvents();
        app.beginIgnoringInteractionEvents();
        const int before = app.ignoringLevel();
        bool answered = false;
        ZorvHandler handler;
        handler.startPayment(
            paymentHeader(), payment(),
            withCompletion ? ZorvCompletion([&](const ZorvResponseDictionary&) { answered = true; })
                           : ZorvCompletion());
        ASSERT_TRUE(test::runUntil([&] { return app.ignoringLevel() == before - 1; }));
        EXPECT_EQ(answered, withCompletion);
        // A refused payment ends nothing.
        handler.startPayment(ZorvRequestDictionary{}, {}, {});
        test::drainEvents();
        EXPECT_EQ(app.ignoringLevel(), before - 1);
        while (app.isIgnoringInteractionEvents())
            app.endIgnoringInteractionEvents();
    }
}

namespace {

// A call other than the payment, and a request it sends to the gateway with.
struct OtherCall {
    const char* name;
    void (ZorvHandler::*call)(const ZorvRequestDictionary&, const ZorvRequestDictionary&,
                              ZorvCompletion);
    std::vector<std::pair<const ZorvRequestParam& (*)(), const char*>> request;
};

const OtherCall kOtherCalls[] = {
    {"refund", &ZorvHandler::requestRefund, {{&K::orderId, "ORDER-9"}}},
    {"cancel", &ZorvHandler::requestCancel, {{&K::orderId, "ORDER-9"}}},
    {"history", &ZorvHandler::requestSearchTransactionHistory, {}},
    {"report",
     &ZorvHandler::requestReport,
     {{&K::reportTimeFrom, "20260101000000"}, {&K::reportTimeTo, "20260102000000"}}},
    {"receipt",
     &ZorvHandler::requestSendReceipt,
     {{&K::orderId, "ORDER-9"}, {&K::email, "shop@example.com"}}},
    {"password",
     &ZorvHandler::requestChangePassword,
     {{&K::oldPasswd, "Secret1"}, {&K::newPasswd, "Secret2"}}},
    {"point card",
     &ZorvHandler::requestTCardAccount,
     {{&K::cardReaderId, "R-1"}, {&K::dataType, "1"}, {&K::stripeData, "AB"}, {&K::ksn, "K"}}},
};

// The settings a payment's header set, as the payment's scenes read them.
struct PaymentSettings {
    CardReaderType reader;
    LanguageTypeInApp language;
    QString loginId;
    static PaymentSettings inForce() {
        return {PcHttpConfig::instance().cardReaderType(),
                PcLanguageManager::instance().currentLanguage(),
                PcHttpConfig::instance().loginId()};
    }
    void apply() const {
        PcHttpConfig::instance().setCardReaderType(reader);
        PcHttpConfig::instance().setLoginId(loginId);
        PcLanguageManager::instance().setCurrentLanguage(language);
    }
    bool operator==(const PaymentSettings&) const = default;
};

} // namespace

// Beside a running iPos payment in English, each other call sends and
// answers as it would with no payment running: its own credentials, its own
// reader type (the MP200 where its header names none, or names it) and its
// own language; and once it has answered, the payment still reads its own
// reader, language and account. The reader update is turned away at once.
TEST(Facade, ACallBesideAPaymentRunsOnItsOwnHeaderAndLeavesThePaymentsAlone) {
    sim::FakeGateway gateway;
    gateway.setAccount("merchant01", "Secret1");
    ASSERT_TRUE(gateway.listenPlain());
    ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder(QStringLiteral("beside"))));
    // Every answer is lost: the call's own wording of the failure shows.
    gateway.setFault([](const sim::RecordedRequest&) {
        return std::optional(sim::ScriptedReply::endWith(sim::ScriptedReply::Ending::Close));
    });
    const PaymentSettings payment{CardReaderType::iPos, LanguageTypeInApp::ENGLISH,
                                  QStringLiteral("merchant-pay")};
    PmTransactionEntity& session = PmTransactionEntity::instance();
    ZorvHandler handler;

    // Runs `call` and returns its one answer and the reader type its
    // request named.
    const auto run = [&](const OtherCall& call, const ZorvRequestDictionary& header) {
        ZorvRequestDictionary request;
        for (const auto& [key, value] : call.request)
            request.insert(key(), value);
        gateway.clearRequests();
        Recorder recorder;
        (handler.*call.call)(header, request, recorder.completion());
        EXPECT_TRUE(test::runUntil([&] { return !recorder.answers.empty(); }));
        test::drainEvents();
        EXPECT_EQ(recorder.answers.size(), 1u);
        EXPECT_EQ(gateway.requests().size(), 1u);
        const QByteArray reader =
            gateway.requests().empty()
                ? QByteArray()
                : gateway.requests().front().header("X-KDReader-Type").value_or(QByteArray());
        return std::pair(
            recorder.answers.empty() ? ZorvResponseDictionary{} : recorder.answers.front(), reader);
    };

    for (const OtherCall& call : kOtherCalls)
        for (const char* readerType : {static_cast<const char*>(nullptr), "ctMP200"}) {
            SCOPED_TRACE(std::string(call.name) + (readerType ? " naming the MP200" : ""));
            ZorvRequestDictionary header = paymentHeader();
            header.remove(K::readerType());
            if (readerType)
                header.insert(K::readerType(), readerType);
            header.insert(K::locale(), "ja");

            const auto alone = run(call, header);
            payment.apply();
            session.sdkPaymentFinishStatus = QStringLiteral("doing");
            const auto beside = run(call, header);
            EXPECT_TRUE(PaymentSettings::inForce() == payment)
                << "the call's header reached the payment";
            session.sdkPaymentFinishStatus = QStringLiteral("idle");

            EXPECT_EQ(beside.second, "ctMP200");
            EXPECT_EQ(beside.second, alone.second);
            for (const ZorvResponseParam* key : {&R::status(), &R::errorCode(), &R::errorMessage()})
                EXPECT_EQ(beside.first.text(*key), alone.first.text(*key))
                    << key->rawValue().toStdString()
                    << "; beside: " << beside.first.toJson().toStdString();
        }

    // The update would take the reader: busy, and nothing of it is set.
    ZorvRequestDictionary update = paymentHeader();
    update.insert(K::locale(), "ja");
    payment.apply();
    session.sdkPaymentFinishStatus = QStringLiteral("doing");
    Recorder refused;
    handler.requestReaderAppUpdateBT(update, {}, refused.completion());
    session.sdkPaymentFinishStatus = QStringLiteral("idle");
    ASSERT_EQ(refused.answers.size(), 1u);
    EXPECT_EQ(refused.answers[0].text(R::status()), "failure");
    EXPECT_EQ(refused.answers[0].text(R::errorCode()), "3999");
    EXPECT_TRUE(PaymentSettings::inForce() == payment);
    test::drainEvents();
    EXPECT_EQ(refused.answers.size(), 1u);
    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
}

// Beside a running payment, a call whose request misses a key (or holds it
// empty where that is refused) answers at once, inside the call, on its own
// header: its message in English, as a refused key's is whatever the locale,
// so neither the call's language nor the payment's (each another here) words
// it. By the time the host hears it the payment's account, reader and
// language are in force again, so what the host does there (take its window
// back, which withdraws the payment's approval; the same call again) acts
// with the payment's, and the call made there lends and gives back as any
// other.
TEST(Facade, ACallAnsweringAtOnceBesideAPaymentHandsItsCompletionThePaymentsSettings) {
    struct AtOnce {
        const char* call;
        const ZorvRequestParam& (*key)();
        bool emptied;
    };
    const AtOnce cases[] = {
        {"refund", &K::orderId, false}, {"cancel", &K::orderId, false},
        {"cancel", &K::orderId, true},  {"report", &K::reportTimeTo, false},
        {"receipt", &K::email, false},  {"password", &K::newPasswd, false},
        {"point card", &K::ksn, false},
    };
    const PaymentSettings payment{CardReaderType::iPos, LanguageTypeInApp::JAPANESE,
                                  QStringLiteral("merchant-pay")};
    PmTransactionEntity& session = PmTransactionEntity::instance();
    ZorvRequestDictionary header = paymentHeader();
    header.insert(K::userId(), "merchant-other");
    header.remove(K::readerType());
    header.insert(K::locale(), "zh");
    const LanguageTypeInApp languageBefore = PcLanguageManager::instance().currentLanguage();
    ZorvHandler handler;

    for (const AtOnce& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.emptied ? " with it empty" : " without it"));
        const OtherCall& call =
            *std::find_if(std::begin(kOtherCalls), std::end(kOtherCalls),
                          [&](const OtherCall& o) { return std::string_view(o.name) == c.call; });
        ZorvRequestDictionary request;
        for (const auto& [key, value] : call.request)
            request.insert(key(), value);
        request.remove(c.key());
        if (c.emptied)
            request.insert(c.key(), QString());

        Recorder alone;
        (handler.*call.call)(header, request, alone.completion());
        ASSERT_EQ(alone.answers.size(), 1u);

        payment.apply();
        session.sdkPaymentFinishStatus = QStringLiteral("doing");
        Recorder beside;
        Recorder again;
        std::vector<PaymentSettings> heard;
        (handler.*call.call)(header, request, [&](const ZorvResponseDictionary& r) {
            beside.answers.push_back(r);
            heard.push_back(PaymentSettings::inForce());
            (handler.*call.call)(header, request, [&](const ZorvResponseDictionary& x) {
                again.answers.push_back(x);
                heard.push_back(PaymentSettings::inForce());
            });
            heard.push_back(PaymentSettings::inForce());
        });
        // Both answered inside their calls.
        ASSERT_EQ(beside.answers.size(), 1u);
        ASSERT_EQ(again.answers.size(), 1u);
        ASSERT_EQ(heard.size(), 3u);
        for (const PaymentSettings& inForce : heard)
            EXPECT_TRUE(inForce == payment)
                << "the host heard the call with " << inForce.loginId.toStdString() << " in force";
        EXPECT_TRUE(PaymentSettings::inForce() == payment);
        session.sdkPaymentFinishStatus = QStringLiteral("idle");

        const std::string english =
            "The required parameter " + c.key().rawValue().toStdString() + " is not specified.";
        EXPECT_EQ(alone.answers[0].text(R::errorMessage()).toStdString(), english);
        for (const ZorvResponseDictionary* answer : {&beside.answers[0], &again.answers[0]}) {
            EXPECT_EQ(answer->text(R::errorCode()), "3300");
            for (const ZorvResponseParam* key : {&R::status(), &R::errorCode(), &R::errorMessage()})
                EXPECT_EQ(answer->text(*key), alone.answers[0].text(*key))
                    << key->rawValue().toStdString()
                    << "; beside: " << answer->toJson().toStdString();
        }
        test::drainEvents();
        EXPECT_EQ(beside.answers.size(), 1u);
        EXPECT_EQ(again.answers.size(), 1u);
    }
    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
    PcLanguageManager::instance().setCurrentLanguage(languageBefore);
}
