/*
 * Sends commands through BrCommunicator to a fake gateway on the local machine and checks both
 * ends: the recorded request with its headers, digest and JSON body, and the callback that the
 * reply leads to. send() runs one exchange to its end and returns an Outcome, after which the
 * newest recorded request is the one just sent. A communicator keeps headers and parameters
 * between calls, and the configuration and session are shared, so several tests make two calls to
 * see what carries over. The known-answer test calls the digest code directly instead.
 */
#include "GatewayFixture.h"

#include "gateway/APIManager.h"
#include "gateway/BrPayment.h"
#include "gateway/NetworkIndicator.h"
#include "gateway/ReaderVersionSource.h"
#include "model/StringExtension.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

using namespace zorv;
using namespace zorv::test;
using sim::RecordedRequest;
using sim::ScriptedReply;

namespace {

const QJsonObject kSuccess{{"status", "success"}};

// A missing header and an empty one both give an empty string here. Tests that must tell them
// apart use headerValues() instead.
QString headerText(const RecordedRequest& r, const QByteArray& name) {
    return QString::fromUtf8(r.header(name).value_or(QByteArray()));
}

} // namespace

class Exchange : public GatewayFixture {};

TEST_F(Exchange, HeaderSetForBothDigestVariants) {
    struct Case {
        bool merchantPassword;
        const char* present;
        const char* absent;
        char separator;
        int digestLength;
    };
    // The password kind decides header name, separator and hash together: SHA-1 over fields joined
    // with '|' gives 40 hex digits, SHA-256 over fields joined with ';' gives 64.
    const Case cases[] = {{false, "content-hmac", "content-mhmac", '|', 40},
                          {true, "content-mhmac", "content-hmac", ';', 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present);
        useMerchantPassword(c.merchantPassword);
        BrCommunicator communicator;
        // One second of slack here and at the upper bound keeps small timing differences from
        // failing the time stamp check.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const Outcome o = send(communicator, TransactionCommandType::Capture, QJsonObject{});
        ASSERT_EQ(o.kind, Outcome::Success);
        const RecordedRequest& r = gateway.requests().back();
        EXPECT_TRUE(r.digestValid);

        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/qlrt/App/Capture");
        // Exactly one of the two digest headers may go out, so the other one is checked to be
        // absent.
        EXPECT_EQ(r.headerValues(c.present).size(), 1);
        EXPECT_TRUE(r.headerValues(c.absent).isEmpty());
        EXPECT_EQ(headerText(r, "Cache-Control"), "no-store");
        EXPECT_EQ(headerText(r, "User-Agent"), "ZorvTests/1.0 (x86_64; Linux 6.1; ja)");
        EXPECT_EQ(headerText(r, "X-KDReader-Type"), "ctMP200");
        // This test supplies no reader version, and the header is still sent, with four hyphens as
        // its value.
        EXPECT_EQ(headerText(r, "X-KDReader-Version"), "----");
        EXPECT_EQ(headerText(r, "Content-Type"), "application/json");

        // vendor, login, digest, time stamp: one space between each.
        const QStringList fields = headerText(r, c.present).split(QLatin1Char(' '));
        // Stops the test here on a wrong count, because the fields are read by index below.
        ASSERT_EQ(fields.size(), 4);
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                        .match(fields[0])
                        .hasMatch());
        EXPECT_EQ(fields[1], kLogin);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{%1}$").arg(c.digestLength))
                        .match(fields[2])
                        .hasMatch());
        const QString secret = c.merchantPassword ? kMerchantPassword : kPassword;
        // The digest is recomputed from the vendor and time stamp found in the header, as the
        // stamp is not known beforehand. The secret and the command's raw name go into the hash
        // but not into the header, for example vendor|login|password|capture|stamp.
        const QString input = QStringList{fields[0], kLogin, secret, "capture", fields[3]}.join(
            QLatin1Char(c.separator));
        EXPECT_EQ(fields[2], c.merchantPassword ? StringExtension::sha256(input)
                                                : StringExtension::sha1(input));
        // The time stamp is GMT, year first and milliseconds last.
        ASSERT_TRUE(QRegularExpression("^\\d{17}$").match(fields[3]).hasMatch());
        // The parsed text is first taken as local time. Setting the zone keeps the digits and only
        // relabels them as UTC; without it the comparison would be off by the machine's UTC
        // offset.
        QDateTime stamp = QDateTime::fromString(fields[3], "yyyyMMddHHmmsszzz");
        stamp.setTimeZone(QTimeZone::utc());
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, QDateTime::currentDateTimeUtc().addSecs(1));
    }
}

// Known answers computed apart from this code: both sides of the digest
// (the header the library sends, the check the fake gateway runs) must give
// exactly these.
TEST(ContentDigest, KnownAnswersOnBothSides) {
    // With vendor and time stamp fixed, the digest depends on nothing that changes between runs.
    const QString vendor = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    const QString stamp = QStringLiteral("20240315093007123");
    struct Case {
        bool merchant;
        const char* secret;
        const char* header;
        const char* digest;
    };
    const Case cases[] = {
        {false, "secret", "content-hmac", "27cbdefb18e18c8f3a01a656e182b3502127a873"},
        {true, "mpass", "content-mhmac",
         "1c9f0a72ce8e971f4c247708fc134318e187c4173c856b716e2c214f29483a1c"},
    };
    // This gateway never listens; only its account data and checkDigest() are used.
    sim::FakeGateway fake;
    fake.setAccount("merchant01", "secret", "mpass");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const QString value = BrCommunicator::contentHmacValue(
            vendor, "merchant01", c.secret, TransactionCommandType::Config, stamp, c.merchant);
        EXPECT_EQ(value, vendor + " merchant01 " + c.digest + " " + stamp);

        RecordedRequest request;
        // The request has no body here, so the path is the only place from which the check can
        // learn the command that went into the digest.
        request.path =
            fake.basePath() + TransactionCommandTypes::urlPath(TransactionCommandType::Config);
        request.headers = {{c.header, value.toUtf8()}};
        EXPECT_TRUE(fake.checkDigest(request));
        QByteArray tampered = value.toUtf8();
        // The offset is the first digit of the digest: one space, the ten letters of "merchant01"
        // and another space follow the 36-character vendor, which gives index 48. Choosing '1' for
        // '0' and '0' for anything else guarantees that the digit really changes.
        tampered[vendor.size() + 12] = tampered[vendor.size() + 12] == '0' ? '1' : '0';
        request.headers = {{c.header, tampered}};
        EXPECT_FALSE(fake.checkDigest(request)) << "one digit of the digest changed";
    }
}

TEST_F(Exchange, ReaderHeadersFollowTheReaderType) {
    BrCommunicator communicator;
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    send(communicator, TransactionCommandType::Config, QJsonObject{});
    const RecordedRequest& ipos = gateway.requests().back();
    EXPECT_EQ(headerText(ipos, "X-KDReader-Type"), "iPOS");
    // Present with an empty value, as received on the wire.
    EXPECT_EQ(ipos.headerValues("X-KDReader-Version"), QList<QByteArray>{QByteArray("")});

    PcHttpConfig::instance().setCardReaderType(CardReaderType::MP200);
    // The same communicator is used again, so reader type and version must be read for each
    // request and not once at construction.
    ReaderVersionSource::setMp200AppVersionProvider([] { return QStringLiteral("2.31.07"); });
    send(communicator, TransactionCommandType::Config, QJsonObject{});
    EXPECT_EQ(headerText(gateway.requests().back(), "X-KDReader-Version"), "2.31.07");
}

TEST_F(Exchange, BodyCarriesTxnTypeAndVersion) {
    BrCommunicator communicator;
    // The caller's txnType has to lose against the command's own name, while orderID passes
    // through unchanged.
    send(communicator, TransactionCommandType::Inquiry,
         QJsonObject{{"txnType", "caller's own"}, {"orderID", "A-1"}});
    const RecordedRequest& r = gateway.requests().back();
    EXPECT_EQ(r.path, "/qlrt/App/Order/Inquiry");
    // JSON objects compare by content, so the order of the fields on the wire is not checked.
    EXPECT_EQ(r.json(),
              (QJsonObject{{"txnType", "inquiry"}, {"txnVersion", "230"}, {"orderID", "A-1"}}));
    // Compact JSON, as the client's JSON encoding writes it.
    EXPECT_FALSE(r.body.contains('\n'));

    // The extra entries replace the version and the HTTP method for the next call, which shows
    // that both come from the configuration at the time of sending.
    pointConfigAt(gateway, "<key>txnVersion</key><string>240</string>"
                           "<key>method</key><string>PUT</string>");
    // This must be the same communicator as above, since orderID "A-1" comes from the parameters
    // it kept from the first call.
    send(communicator, TransactionCommandType::Payment, std::nullopt);
    const RecordedRequest& second = gateway.requests().back();
    EXPECT_EQ(second.method, "PUT");
    EXPECT_EQ(second.path, "/qlrt/App/FastPayment");
    // Without new parameters the stored ones go again, with this command's fields.
    EXPECT_EQ(second.json(),
              (QJsonObject{{"txnType", "payment"}, {"txnVersion", "240"}, {"orderID", "A-1"}}));
}

TEST_F(Exchange, TwoCallsSendOneValuePerHeader) {
    BrCommunicator communicator;
    // The first call leaves a content-mhmac header in the communicator. The second call signs with
    // content-hmac, so the old header has to be removed and not just left beside the new one.
    useMerchantPassword(true);
    send(communicator, TransactionCommandType::Refund, QJsonObject{});
    useMerchantPassword(false);
    send(communicator, TransactionCommandType::Refund, QJsonObject{});
    const RecordedRequest& r = gateway.requests().back();
    // Names are lowered before counting because HTTP header names ignore case; two spellings of
    // one name would otherwise count as different headers.
    QMap<QByteArray, int> counts;
    for (const auto& h : r.headers)
        ++counts[h.first.toLower()];
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().constData();
    EXPECT_TRUE(r.headerValues("content-mhmac").isEmpty());
    // Still five after two calls: values are replaced, not appended, and the stale digest header
    // is gone.
    EXPECT_EQ(communicator.additionalHeaders.size(), 5);
}

TEST_F(Exchange, ReplyDecidesTheCallback) {
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        Outcome::Kind kind;
        GatewayError::Code code;
    };
    using C = GatewayError::Code;
    // Success needs an accepted HTTP status, a JSON content type, a JSON object as body and the
    // text "success" in its status field. An object without that text is a Failure, even with
    // status true or no status at all. Whatever breaks one of the first three conditions is an
    // Error, so a 401 stays an Error although its body is readable JSON. A charset parameter is
    // tolerated, but "application/jsonp" does not pass as a longer form of the JSON type.
    const Case cases[] = {
        {"success", 200, "application/json", R"({"status":"success"})", Outcome::Success, {}},
        {"charset",
         200,
         "application/json; charset=utf-8",
         R"({"status":"success"})",
         Outcome::Success,
         {}},
        {"failure",
         200,
         "application/json",
         R"({"status":"failure","resultCode":"A03"})",
         Outcome::Failure,
         {}},
        {"no status", 200, "application/json", R"({"resultCode":"000"})", Outcome::Failure, {}},
        {"status not text", 200, "application/json", R"({"status":true})", Outcome::Failure, {}},
        {"accepted", 202, "application/json", R"({"status":"success"})", Outcome::Success, {}},
        {"html page", 200, "text/html", "<html><body>maintenance</body></html>", Outcome::Error,
         C::UnacceptableContentType},
        {"json type prefix", 200, "application/jsonp", R"({"status":"success"})", Outcome::Error,
         C::UnacceptableContentType},
        {"401 with json", 401, "application/json", R"({"status":"failure"})", Outcome::Error,
         C::UnacceptableStatusCode},
        {"500", 500, "application/json", R"({"status":"failure"})", Outcome::Error,
         C::UnacceptableStatusCode},
        {"not json", 200, "application/json", "status=success", Outcome::Error,
         C::InvalidReplyBody},
        {"array", 200, "application/json", R"([{"status":"success"}])", Outcome::Error,
         C::InvalidReplyBody},
        {"empty", 200, "application/json", "", Outcome::Error, C::InvalidReplyBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply reply;
        reply.status = c.status;
        reply.contentType = c.contentType;
        reply.body = c.body;
        gateway.enqueue(reply);
        // A new communicator for each row keeps headers and parameters of one case out of the
        // next.
        BrCommunicator communicator;
        const Outcome o = send(communicator, TransactionCommandType::Search, QJsonObject{});
        EXPECT_EQ(o.kind, c.kind);
        // The code is compared for Error rows only; the other rows leave it at its default. An
        // Error carries no entity, while Success and Failure both must.
        if (c.kind == Outcome::Error) {
            EXPECT_EQ(o.error.code, c.code);
            EXPECT_FALSE(o.entity);
        } else {
            ASSERT_TRUE(o.entity);
        }
    }
}

TEST_F(Exchange, FailureCarriesTheEntity) {
    gateway.enqueue(ScriptedReply::json({{"status", "failure"}, {"resultCode", "A03"}}));
    BrPayment payment;
    // A refusal must hand over the decoded reply, since the result code in it is what tells A03
    // from another refusal.
    const Outcome o = send(payment, TransactionCommandType::EmvAuthorize, QJsonObject{});
    EXPECT_EQ(o.kind, Outcome::Failure);
    EXPECT_EQ(o.resultCode(), "A03");
}

TEST_F(Exchange, AnswersAfterTheRequestObjectIsGone) {
    // The outcome is shared with the callbacks, so it can be filled in after the communicator is
    // gone.
    auto o = std::make_shared<Outcome>();
    BrCommunicator::EntityCallback success, failure;
    BrCommunicator::ErrorCallback error;
    wire(o, success, failure, error);
    auto communicator = std::make_unique<BrCommunicator>();
    communicator->request(TransactionCommandType::Report, QJsonObject{}, false, success, failure,
                          error, PmCommonEntity::staticClass());
    // The communicator is destroyed before waiting begins. The running exchange therefore has to
    // keep alive what it needs and still report exactly once.
    communicator.reset();
    waitForOneReport(*o);
    EXPECT_EQ(o->kind, Outcome::Success);
}

TEST_F(Exchange, TransportFailuresGoToTheErrorCallback) {
    APIManager& session = APIManager::sharedSession();
    // The session is shared by the whole process, so its timing is put back right after the call;
    // otherwise the next request and later tests would run with the 300 ms limit.
    const APIManager::Timing saved = session.timing;
    session.timing.requestTimeoutMs = 300;
    gateway.enqueue(ScriptedReply::held());
    BrCommunicator communicator;
    Outcome o = send(communicator, TransactionCommandType::Cancel, QJsonObject{});
    session.timing = saved;
    EXPECT_EQ(o.kind, Outcome::Error);
    EXPECT_EQ(o.error.code, GatewayError::Code::TimedOut);

    // Nobody listens on the port any more.
    quint16 closedPort;
    {
        // Listening once yields a port that was free a moment ago. Leaving the block closes it, so
        // a connection there finds no server and fails without waiting for the time limit.
        sim::FakeGateway gone;
        ASSERT_TRUE(gone.listenPlain());
        closedPort = gone.port();
    }
    pointConfigAt(QStringLiteral("http://127.0.0.1:%1/qlrt/App/").arg(closedPort), QString());
    // Drops the lines of the timed-out call, so the search below finds the block of this one.
    logLines.clear();
    o = send(communicator, TransactionCommandType::Cancel, QJsonObject{});
    EXPECT_EQ(o.kind, Outcome::Error);
    EXPECT_EQ(o.error.code, GatewayError::Code::NetworkFailure);
    // No reply came in, so there is no HTTP status to report and the field stays 0.
    EXPECT_EQ(o.error.httpStatus, 0);
    // The block shows no reply, then the failure; one more line follows the callback.
    const qsizetype status = logLines.indexOf("http status: ");
    // Stops the test if the block is missing, because the positions below are counted from this
    // line.
    ASSERT_GE(status, 0);
    EXPECT_EQ(
        logLines.mid(status, 5),
        (QStringList{"http status: ", "headers:", "body(raw): ", "body(formatted): ", "error:"}));
    // Five fixed lines fill positions 0 to 4 of the block, so the description is at 5 and the
    // closing line at 6. The last log line repeats the description outside the block.
    EXPECT_EQ(logLines.at(status + 5), o.error.description);
    EXPECT_EQ(logLines.at(status + 6), "-------- BrCommunicator end --------");
    EXPECT_EQ(logLines.last(), o.error.description);
}
