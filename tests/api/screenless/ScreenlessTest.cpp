/*
 * Makes calls on ZorvHandler while a fake gateway answers over HTTP in the same process, and
 * checks both ends: the JSON the gateway recorded and the dictionary the host gets back. The tests
 * go through run(), which makes one call, turns the event loop until the answer is in and returns
 * it; onlyRequestBody() then reads what was sent. The fixture's gateway is the shared state: it
 * keeps its requests until they are cleared, so a test that makes several calls clears them before
 * it asks for the only one. Scripted replies are queued before the call that is to receive them.
 */
#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringTable.h"
#include "sim/gateway/FakeGateway.h"
#include "support/TestSupport.h"
#include "zorv/ZorvHandler.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <memory>

using namespace zorv;
using K = ZorvRequestParam;
using R = ZorvResponseParam;

namespace {

// One pair serves both sides: SetUp() gives it to the gateway as its account and header() sends it
// with each call. If the two differed, the digest check in TearDown() would fail.
const QString kUser = QStringLiteral("merchant-0042");
const QString kPassword = QStringLiteral("pa55-word!");

using Call = void (ZorvHandler::*)(const ZorvRequestDictionary&, const ZorvRequestDictionary&,
                                   ZorvCompletion);

// The five operations against a fake gateway on 127.0.0.1, through the facade.
class Screenless : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp() keeps the test body from running, so no call is made unless
        // the library was pointed at the fake gateway first.
        ASSERT_TRUE(gateway.listenPlain());
        gateway.setAccount(kUser, kPassword);
        ASSERT_TRUE(gateway.pointLibraryHere(test::makeTempFolder("screenless-gateway")));
    }

    // Sees only the requests still recorded at the end: those a test dropped with clearRequests()
    // are not checked. With no request at all the loop passes, which the tests that expect silence
    // rely on.
    void TearDown() override {
        // Every request went out under the host's credentials.
        for (const auto& request : gateway.requests())
            EXPECT_TRUE(request.digestValid) << request.path.toStdString();
    }

    // The locale matters to the missing-value test, which compares the message with the English
    // string table.
    static ZorvRequestDictionary header() {
        ZorvRequestDictionary h;
        h.insert(K::userId(), kUser);
        h.insert(K::userPassword(), kPassword);
        h.insert(K::locale(), "en");
        return h;
    }

    // Runs one call and waits for its one answer; `synchronous` tells whether
    // it came before the call returned.
    ZorvResponseDictionary run(Call call, const ZorvRequestDictionary& request,
                               bool* synchronous = nullptr) {
        // Shared with the completion: an answer that comes after the test
        // gave up must not write to this frame.
        struct Answer {
            // A count and not a flag, so that a second answer shows up as 2 and fails the check at
            // the end of run().
            int calls = 0;
            ZorvResponseDictionary response;
        };
        auto answer = std::make_shared<Answer>();
        // Lives until run() returns, so the handler is there for the whole wait and for the
        // draining after it.
        ZorvHandler handler;
        (handler.*call)(header(), request, [answer](const ZorvResponseDictionary& r) {
            ++answer->calls;
            answer->response = r;
        });
        // Read before the event loop turns again, so only an answer delivered inside the call
        // itself can have been counted.
        if (synchronous)
            *synchronous = answer->calls == 1;
        // Only how long it gives up after: a reply of many megabytes on a
        // busy machine takes seconds to refuse.
        EXPECT_TRUE(test::runUntil([&] { return answer->calls > 0; }, 60000));
        // Gives a second answer that is already queued the chance to arrive before the count is
        // checked.
        test::drainEvents();
        EXPECT_EQ(answer->calls, 1);
        // After a timeout this is an empty dictionary. The failed expectations above do not stop
        // the test, so its own checks then fail as well.
        return answer->response;
    }

    // The JSON body of the only request the gateway received.
    QJsonObject onlyRequestBody() {
        // EXPECT does not return, hence the empty check below: back() on an empty list would be
        // undefined. If several requests were recorded the expectation fails and the last one is
        // used.
        EXPECT_EQ(gateway.requests().size(), 1u);
        return gateway.requests().empty() ? QJsonObject() : gateway.requests().back().json();
    }

    // An empty value is inserted like any other, so a test can tell a key that is absent from one
    // that is present but empty.
    static ZorvRequestDictionary params(std::initializer_list<std::pair<const K&, QString>> e) {
        ZorvRequestDictionary d;
        for (const auto& [key, value] : e)
            d.insert(key, value);
        return d;
    }

    // GoogleTest builds a new fixture for each test, so recorded requests and unused replies do
    // not carry over to the next one.
    sim::FakeGateway gateway;
};

// Sorted, so that the comparison does not hang on the object's own order; expected lists have to
// be written in sorted order too.
QStringList keysOf(const QJsonObject& o) {
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

} // namespace

TEST_F(Screenless, HistorySendsOnlyWhatWasSupplied) {
    // With nothing supplied the body still holds three keys, and transactionCount is filled in as
    // "1".
    ZorvResponseDictionary r = run(&ZorvHandler::requestSearchTransactionHistory, {});
    QJsonObject body = onlyRequestBody();
    EXPECT_EQ(keysOf(body), QStringList({"transactionCount", "txnType", "txnVersion"}));
    EXPECT_EQ(body.value("transactionCount").toString(), "1");
    EXPECT_EQ(r.text(R::status()), "success");
    EXPECT_TRUE(r.contains(R::historyList()));
    EXPECT_TRUE(r.contains(R::resultCode()));

    // Without this the second body would come with two recorded requests and onlyRequestBody()
    // would fail.
    gateway.clearRequests();
    // Here an empty text counts as not supplied: the empty transactionCount goes out as "1" again,
    // and the empty order ID is left out altogether.
    run(&ZorvHandler::requestSearchTransactionHistory,
        params({{K::transactionCount(), ""},
                {K::orderReferenceId(), "REF-9"},
                {K::orderId(), ""},
                {K::registeredTimeFrom(), "20261201000000"}}));
    body = onlyRequestBody();
    EXPECT_EQ(body.value("transactionCount").toString(), "1");
    EXPECT_EQ(body.value("orderReferenceID").toString(), "REF-9");
    // The key on the wire ends in "ID"; the spelling of the accessor must not appear beside it.
    EXPECT_FALSE(body.contains("orderReferenceId"));
    EXPECT_FALSE(body.contains("orderID"));
    EXPECT_EQ(body.value("registeredTimeFrom").toString(), "20261201000000");
    EXPECT_FALSE(body.contains("registeredTimeTo"));
}

// One request that lacks something, with the wire name of the parameter the error message has to
// mention.
struct MissingCase {
    const char* name;
    Call call;
    ZorvRequestDictionary request;
    const char* key;
};

// An empty value counts as missing here. When several are missing the message names one of them: a
// report request with neither time names reportTimeFrom, and a point card request with nothing
// names cardReaderId.
TEST_F(Screenless, MissingRequiredValuesAnswerAtOnceAndSendNothing) {
    const MissingCase cases[] = {
        {"report without both times", &ZorvHandler::requestReport, {}, "reportTimeFrom"},
        {"report with an empty end", &ZorvHandler::requestReport,
         params({{K::reportTimeFrom(), "a"}, {K::reportTimeTo(), ""}}), "reportTimeTo"},
        {"receipt without order", &ZorvHandler::requestSendReceipt, params({{K::email(), "a@b.c"}}),
         "orderID"},
        {"receipt without mail address", &ZorvHandler::requestSendReceipt,
         params({{K::orderId(), "O1"}}), "email"},
        {"password change with an empty new one", &ZorvHandler::requestChangePassword,
         params({{K::oldPasswd(), "Old1"}, {K::newPasswd(), ""}}), "newPasswd"},
        {"point card without anything", &ZorvHandler::requestTCardAccount, {}, "cardReaderId"},
        {"point card without ksn", &ZorvHandler::requestTCardAccount,
         params({{K::cardReaderId(), "R"}, {K::dataType(), "1"}, {K::stripeData(), "S"}}), "ksn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool synchronous = false;
        const ZorvResponseDictionary r = run(c.call, c.request, &synchronous);
        EXPECT_TRUE(synchronous);
        EXPECT_EQ(r.text(R::status()), "failure");
        EXPECT_EQ(r.text(R::errorCode()), "3300");
        EXPECT_EQ(r.text(R::errorMessage()),
                  StringTable::format(localizedStringEn("Zorv_SDK_Error_3300"), {c.key}));
        // The failure is made without any gateway reply, so there is no result code to pass on.
        EXPECT_FALSE(r.contains(R::resultCode()));
    }
    // The loop never clears the gateway, so this one check covers all seven cases.
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(Screenless, ReportListsAndItsAnswer) {
    // The host gives the codes as one text and the gateway gets a list: "001,020" is split at the
    // comma into "001" and "020", while no value and an empty one both give no entries.
    const std::pair<std::optional<QString>, QStringList> cases[] = {
        {std::nullopt, {}},
        {QString(""), {}},
        {QString("001,020"), {"001", "020"}},
    };
    for (const auto& [codes, sent] : cases) {
        gateway.clearRequests();
        ZorvRequestDictionary request = params(
            {{K::reportTimeFrom(), "20261201000000"}, {K::reportTimeTo(), "20261231235959"}});
        if (codes)
            request.insert(K::paymentMethodCode(), *codes);
        const ZorvResponseDictionary r = run(&ZorvHandler::requestReport, request);
        const QJsonObject body = onlyRequestBody();
        QStringList got;
        for (const auto& v : body.value("paymentMethodCode").toArray())
            got << v.toString();
        EXPECT_EQ(got, sent);
        // isArray() is asked first because toArray() also returns an empty array for a missing
        // key. The list has to be sent even though the host never gave it.
        EXPECT_TRUE(body.value("orderStatus").isArray());
        EXPECT_TRUE(body.value("orderStatus").toArray().isEmpty());
        EXPECT_EQ(r.text(R::status()), "success");
        EXPECT_EQ(r.text(R::reportTimeFrom()), "20261201000000");
    }
}

TEST_F(Screenless, ReceiptMailTypeAbsentOrEmpty) {
    // Absent and empty differ for this key: left out, it is sent as "1"; given as empty text, it
    // is sent empty. The history call treats an empty transactionCount the other way and puts "1"
    // in its place.
    const std::pair<std::optional<QString>, QString> cases[] = {{std::nullopt, "1"}, {"", ""}};
    for (const auto& [mailType, sent] : cases) {
        gateway.clearRequests();
        ZorvRequestDictionary request = params({{K::orderId(), "O1"}, {K::email(), "a@b.c"}});
        if (mailType)
            request.insert(K::mailType(), *mailType);
        const ZorvResponseDictionary r = run(&ZorvHandler::requestSendReceipt, request);
        const QJsonObject body = onlyRequestBody();
        EXPECT_EQ(body.value("mailType").toString(), sent);
        EXPECT_EQ(body.value("orderID").toString(), "O1");
        EXPECT_EQ(r.text(R::status()), "success");
    }
}

TEST_F(Screenless, SuccessAnswersCarryTheirEntitysKeys) {
    gateway.enqueue(sim::ScriptedReply::json(
        {{"status", "success"}, {"resultCode", "000"}, {"tcardNumber", "0000123456789012"}}));
    ZorvResponseDictionary r =
        run(&ZorvHandler::requestTCardAccount, params({{K::cardReaderId(), "R"},
                                                       {K::dataType(), "1"},
                                                       {K::stripeData(), "S"},
                                                       {K::ksn(), "K"}}));
    EXPECT_EQ(r.text(R::tcardNumber()), "0000123456789012");
    EXPECT_EQ(r.text(R::resultCode()), "000");

    gateway.enqueue(sim::ScriptedReply::json({{"status", "success"}, {"resultCode", "000"}}));
    r = run(&ZorvHandler::requestChangePassword,
            params({{K::oldPasswd(), "Old1"}, {K::newPasswd(), "New1"}}));
    // Compares the whole list in its order, so a key too many fails as well as one too few.
    EXPECT_EQ(r.keys(), QList<ZorvResponseParam>({R::resultCode(), R::status()}));
}

TEST_F(Screenless, FailedAndMissingRepliesBecomeFailureAnswers) {
    // A failure the gateway itself reports keeps its code: "G12" comes back as both errorCode and
    // resultCode, and the gateway's message becomes errorMessage.
    gateway.enqueue(sim::ScriptedReply::json(
        {{"status", "failure"}, {"resultCode", "G12"}, {"message", "Declined"}}));
    ZorvResponseDictionary r = run(&ZorvHandler::requestSearchTransactionHistory, {});
    EXPECT_EQ(r.text(R::status()), "failure");
    EXPECT_EQ(r.text(R::errorCode()), "G12");
    EXPECT_EQ(r.text(R::resultCode()), "G12");
    EXPECT_EQ(r.text(R::errorMessage()), "Declined");

    // An HTTP error gives the library's own code, 1006, and no resultCode, since no result was
    // read from the gateway.
    sim::ScriptedReply broken;
    broken.status = 500;
    gateway.enqueue(broken);
    r = run(&ZorvHandler::requestSearchTransactionHistory, {});
    EXPECT_EQ(r.text(R::status()), "failure");
    EXPECT_EQ(r.text(R::errorCode()), "1006");
    EXPECT_FALSE(r.contains(R::resultCode()));

    sim::ScriptedReply notJson;
    notJson.body = "<html>";
    gateway.enqueue(notJson);
    r = run(&ZorvHandler::requestReport,
            params({{K::reportTimeFrom(), "a"}, {K::reportTimeTo(), "b"}}));
    EXPECT_EQ(r.text(R::errorCode()), "1006");
}

// Whatever ends an exchange without a reply to read, the host gets one 1006
// answer and the gateway got the request once.
TEST_F(Screenless, ExchangesWithoutAnAnswerAre1006AfterOneRequest) {
    using sim::ScriptedReply;
    // If the redirect were followed it would lead to port 1 of this machine and not back to the
    // gateway.
    ScriptedReply redirect = ScriptedReply::redirect(302, "http://127.0.0.1:1/elsewhere");
    redirect.contentType = "text/html";
    // The streamed reply is 17 * 1024 * 1024 = 17,825,792 bytes; refusing it is what the long wait
    // in run() allows for.
    const std::pair<const char*, ScriptedReply> cases[] = {
        {"closed after the request", ScriptedReply::endWith(ScriptedReply::Ending::Close)},
        {"reset after the request", ScriptedReply::endWith(ScriptedReply::Ending::Reset)},
        {"reply over the limit", ScriptedReply::streamed(17 * 1024 * 1024, false)},
        {"redirect elsewhere", redirect},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        gateway.clearRequests();
        gateway.enqueue(reply);
        const ZorvResponseDictionary r = run(&ZorvHandler::requestSearchTransactionHistory, {});
        EXPECT_EQ(r.text(R::status()), "failure");
        EXPECT_EQ(r.text(R::errorCode()), "1006");
        // One request also when the connection broke: the call is not repeated, which matters for
        // operations that must not happen twice.
        EXPECT_EQ(gateway.requests().size(), 1u);
    }
}

// An endpoint file that is there but unreadable names no gateway: the
// built-in host is not tried, and every call answers 1006.
TEST_F(Screenless, AnUnreadableEndpointFileSendsNothing) {
    // Different ways to be unreadable: bytes that are no property list, XML cut off in the middle
    // of the host value, a well-formed list whose root is an array where a dictionary is needed,
    // and a file without content.
    const QByteArray files[] = {
        "garbage \x01\x02",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>host</key><string>127.0",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
        "",
    };
    QStringList lines;
    // The sink writes to a local of this test, so the earlier one has to be put back before the
    // test returns.
    const Log::Sink previous = Log::setSink([&](LogArea, const QString& l) { lines << l; });
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QString overlay = test::makeTempFolder("unreadable-endpoint");
        test::writeFile(overlay, "HttpConfig.plist", file);
        Bundle& bundle = Bundle::current();
        const QString before = bundle.overlayFolder();
        // The overlay is in place only while the configuration is reloaded. The calls below work
        // from what PcHttpConfig kept, not from the folder.
        bundle.setOverlayFolder(overlay);
        lines.clear();
        PcHttpConfig::reloadFromBundle();
        bundle.setOverlayFolder(before);
        // The list was cleared just before the reload, so this means one log line for each bad
        // file.
        EXPECT_EQ(lines.filter("HttpConfig").size(), 1);
        EXPECT_TRUE(PcHttpConfig::instance().host().isEmpty());
        // The second call shows that a first failure does not make the next call turn to another
        // host.
        for (int call = 0; call < 2; ++call) {
            const ZorvResponseDictionary r = run(&ZorvHandler::requestSearchTransactionHistory, {});
            EXPECT_EQ(r.text(R::errorCode()), "1006");
        }
    }
    Log::setSink(previous);
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(Screenless, ValuesGoOutExactlyAsTheHostGaveThem) {
    // Seven characters that invite trimming or conversion (a leading space, full-width letters and
    // digits, a tab, a control character, a newline) and then 4096 more, 4103 in all. The value
    // must survive JSON escaping and come back equal.
    const QString odd = QStringLiteral(" Ｏ１２\t\u0001\n") + QString(4096, QChar('x'));
    run(&ZorvHandler::requestSendReceipt,
        params({{K::orderId(), odd}, {K::email(), " a@b.c "}, {K::mailType(), "２"}}));
    const QJsonObject body = onlyRequestBody();
    EXPECT_EQ(body.value("orderID").toString(), odd);
    EXPECT_EQ(body.value("email").toString(), " a@b.c ");
    // The full-width digit must not become an ASCII "2".
    EXPECT_EQ(body.value("mailType").toString(), "２");
}
