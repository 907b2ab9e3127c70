// What reaches the gateway, and how often, whatever the connection does.
#include "GatewayFixture.h"

#include "gateway/APIManager.h"
#include "gateway/ReaderVersionSource.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;
using sim::ScriptedReply;

class Delivery : public GatewayFixture {
protected:
    void TearDown() override {
        UserDefaults::standard().removeObject(
            QString::fromLatin1(APIManager::trustedRootsSettingKey));
        APIManager::sharedSession().reloadTrustedRoots();
        APIManager::sharedSession().timing = APIManager::Timing{};
        GatewayFixture::TearDown();
    }

    void trustTestAuthority() {
        UserDefaults::standard().setObject(QString::fromLatin1(APIManager::trustedRootsSettingKey),
                                           QStringLiteral(ZORV_TEST_CERTS "/trusted-ca.pem"));
        APIManager::sharedSession().reloadTrustedRoots();
    }

    // True when another request reaches `server` within a short while.
    static bool anotherRequestArrives(const sim::FakeGateway& server, size_t seen) {
        return runUntil([&] { return server.requests().size() > seen; }, 500);
    }
};

// The client must not send a request again on its own: the gateway may have
// acted on the first one (a second charge), so the call ends with no answer.
TEST_F(Delivery, ALostConnectionEndsTheCallWithoutASecondRequest) {
    using Ending = ScriptedReply::Ending;
    struct Case {
        const char* name;
        bool tls;
        bool upload;
        bool reused; // a first exchange leaves the connection open
        Ending ending;
    };
    const Case cases[] = {
        {"closed after the request", false, false, false, Ending::Close},
        {"reset after the request", false, false, false, Ending::Reset},
        {"closed on a kept-alive connection", false, false, true, Ending::Close},
        {"reset on a kept-alive connection", false, false, true, Ending::Reset},
        {"closed, TLS", true, false, false, Ending::Close},
        {"reset, TLS", true, false, true, Ending::Reset},
        {"signature upload closed", false, true, false, Ending::Close},
    };
    trustTestAuthority();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FakeGateway server;
        startGateway(server, c.tls ? QStringLiteral("trusted-server") : QString());
        BrCommunicator communicator;
        if (c.reused) {
            EXPECT_EQ(send(communicator, TransactionCommandType::Inquiry, QJsonObject{}).kind,
                      Outcome::Success);
        }
        const size_t before = server.requests().size();
        server.enqueue(ScriptedReply::endWith(c.ending));
        const Outcome o =
            c.upload ? upload(communicator, TransactionCommandType::Capture, "PNG", QJsonObject{})
                     : send(communicator, TransactionCommandType::Capture, QJsonObject{});
        EXPECT_EQ(o.kind, Outcome::Error);
        EXPECT_EQ(o.error.code, GatewayError::Code::NetworkFailure);
        EXPECT_EQ(server.requests().size(), before + 1);
        EXPECT_FALSE(anotherRequestArrives(server, before + 1));
        for (const auto& r : server.requests())
            EXPECT_TRUE(r.digestValid);
    }
}

// A value from the host or the reader cannot add a header line or swell one:
// a reader version that cannot be sent goes as an unknown one, and a request
// with any other such header is not sent at all.
TEST_F(Delivery, HeaderValuesCannotRewriteTheRequest) {
    const QString atLimit(8 * 1024, QLatin1Char('v'));
    const std::pair<QString, QByteArray> versions[] = {
        {"2.31.07", "2.31.07"},
        {atLimit, atLimit.toUtf8()},
        {atLimit + "v", "----"},
        {"2.31\r\nX-Injected: yes", "----"},
        {QString("2.31") + QChar(0), "----"},
        {"2.31\x7f", "----"},
    };
    BrCommunicator communicator;
    for (const auto& [version, sent] : versions) {
        SCOPED_TRACE(version.left(20).toStdString());
        ReaderVersionSource::setMp200AppVersionProvider([v = version] { return v; });
        EXPECT_EQ(send(communicator, TransactionCommandType::Config, QJsonObject{}).kind,
                  Outcome::Success);
        const auto& r = gateway.requests().back();
        EXPECT_EQ(r.headerValues("X-KDReader-Version"), QList<QByteArray>{sent});
        EXPECT_FALSE(r.header("X-Injected"));
    }
    ReaderVersionSource::setMp200AppVersionProvider({});

    PcHttpConfig& config = PcHttpConfig::instance();
    const size_t sentBefore = gateway.requests().size();
    const std::function<void()> unsendable[] = {
        [&] { config.setLoginId("m01\r\nX-Injected: yes"); },
        [&] { config.setLoginId(QString(8 * 1024, QLatin1Char('m'))); },
        [&] { config.setUserAgent("Shop/1.0\nX-Injected: yes"); },
        [&] { config.setUserAgent(QString(9 * 1024, QLatin1Char('a'))); },
    };
    for (const auto& spoil : unsendable) {
        pointConfigAt(gateway, QString());
        spoil();
        logLines.clear();
        const Outcome o = send(communicator, TransactionCommandType::Capture, QJsonObject{});
        EXPECT_EQ(o.kind, Outcome::Error);
        EXPECT_EQ(o.error.code, GatewayError::Code::UnsafeHeader);
        EXPECT_FALSE(logText().contains("X-Injected"));
        EXPECT_LT(logText().size(), 4 * 1024);
    }
    EXPECT_EQ(gateway.requests().size(), sentBefore);
}

// A redirect is the gateway's answer, judged like any other: the request,
// its body and its digest never go to the server it names.
TEST_F(Delivery, RedirectsAreAnswersAndNeverFollowed) {
    sim::FakeGateway elsewhere;
    ASSERT_TRUE(elsewhere.listenPlain());
    elsewhere.setAccount(kLogin, kPassword);
    const QString target = elsewhere.baseUrl() + QStringLiteral("Capture");

    struct Case {
        int status;
        QByteArray contentType;
        QByteArray body;
        Outcome::Kind kind;
    };
    const Case cases[] = {
        {307, "application/json", R"({"status":"failure","resultCode":"A03"})", Outcome::Failure},
        {308, "application/json", R"({"status":"success"})", Outcome::Success},
        {302, "text/html", "<a href=\"elsewhere\">moved</a>", Outcome::Error},
        {301, "text/html", "", Outcome::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedReply redirect = ScriptedReply::redirect(c.status, target);
        redirect.contentType = c.contentType;
        redirect.body = c.body;
        gateway.enqueue(redirect);
        BrCommunicator communicator;
        const Outcome o = send(communicator, TransactionCommandType::Capture, QJsonObject{});
        EXPECT_EQ(o.kind, c.kind);
        if (c.kind == Outcome::Error) {
            EXPECT_EQ(o.error.code, GatewayError::Code::UnacceptableContentType);
            EXPECT_EQ(o.error.httpStatus, c.status);
        }
        EXPECT_FALSE(anotherRequestArrives(elsewhere, 0));
    }
    EXPECT_EQ(gateway.requests().size(), std::size(cases));
}

// Replies are taken up to the limit; a longer one ends the call with no
// answer and the client stops reading it, announced or not.
TEST_F(Delivery, RepliesOverTheLimitAreDroppedUnread) {
    const qint64 limit = APIManager::maxReplyBytes;
    struct Case {
        const char* name;
        qint64 size;
        bool declareLength;
    };
    const Case cases[] = {
        {"announced over the limit", 4 * limit, true},
        {"unannounced over the limit", 4 * limit, false},
        {"one byte over, unannounced", limit + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FakeGateway server;
        startGateway(server);
        server.enqueue(ScriptedReply::streamed(c.size, c.declareLength));
        BrCommunicator communicator;
        const Outcome o = send(communicator, TransactionCommandType::Search, QJsonObject{});
        EXPECT_EQ(o.kind, Outcome::Error);
        EXPECT_EQ(o.error.code, GatewayError::Code::ReplyTooLarge);
        // What the fake got out before the client dropped the connection,
        // socket buffers included, stays near the limit.
        EXPECT_LT(server.streamedBytesSent(), limit + 8 * 1024 * 1024);
    }

    // The limit itself is taken, and the long body is logged once, cut.
    pointConfigAt(gateway, QString());
    gateway.enqueue(ScriptedReply::streamed(limit, false));
    BrCommunicator communicator;
    logLines.clear();
    const Outcome o = send(communicator, TransactionCommandType::Search, QJsonObject{});
    EXPECT_EQ(o.kind, Outcome::Success);
    qsizetype logged = 0;
    for (const QString& line : logLines)
        logged += line.size();
    EXPECT_LT(logged, 256 * 1024);
}

// The whole-exchange limit runs on the session's clock: a reply held past it
// ends the call once, and nothing of the exchange outlives it.
TEST_F(Delivery, AHeldReplyEndsAtTheLimitOfTheSessionClock) {
    ManualClock clock;
    APIManager& session = APIManager::sharedSession();
    session.timing.clock = &clock;
    gateway.enqueue(ScriptedReply::held());

    auto o = std::make_shared<Outcome>();
    BrCommunicator::EntityCallback success, failure;
    BrCommunicator::ErrorCallback error;
    wire(o, success, failure, error);
    BrCommunicator communicator;
    communicator.request(TransactionCommandType::Capture, QJsonObject{}, false, success, failure,
                         error, PmCommonEntity::staticClass());
    ASSERT_TRUE(runUntil([&] { return gateway.requests().size() == 1; }, 5000));

    clock.advanceMs(session.timing.requestTimeoutMs - 1);
    EXPECT_FALSE(runUntil([&] { return o->calls > 0; }, 600));
    clock.advanceMs(1);
    waitForOneReport(*o);
    EXPECT_EQ(o->kind, Outcome::Error);
    EXPECT_EQ(o->error.code, GatewayError::Code::TimedOut);
    EXPECT_FALSE(anotherRequestArrives(gateway, 1));
}
