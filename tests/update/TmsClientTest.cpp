/*
 * Sends terminal-management requests to the fixture's fake server and checks both directions: the
 * address and method that go out, and the callback, entity, indicator order and log lines that
 * come back. A test queues replies or files on the server first and then calls the fixture's send,
 * which waits until a callback has arrived. UpdateTiming, NetworkIndicator, UserDefaults and the
 * session's trusted roots are shared beyond one test, so a test that changes one of them resets it
 * at its end.
 */
#include "TmsFixture.h"
#include "gateway/APIManager.h"
#include "gateway/NetworkIndicator.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "update/UpdateTiming.h"

using namespace zorv;
using namespace zorv::test;

class TmsClient : public TmsFixture {};

TEST_F(TmsClient, AddressesCarryTheCommandAndItsValues) {
    const QString base = server.baseUrl();
    PrConfirmUpdateTargetInfo target;
    target.setReaderSerialNumber(QStringLiteral("S1"));
    // An empty last value keeps its comma: the address ends in "100,S1," and not in "100,S1".
    target.setFileVersion(QString());
    PrTargetData data;
    data.setReaderSerialNumber(QStringLiteral("S1"));
    data.setFileNumber(0);
    PrSendUpdate done;
    done.setReaderSerialNumber(QStringLiteral("S1"));
    done.setFileNumber(2);
    done.setFileVersion(QStringLiteral("V3"));
    // Values are percent-encoded one by one, so the commas left in the address are separators
    // only. "a/b,c" becomes a%2Fb%2Cc, and the percent sign in "1 0%3A" is itself encoded, which
    // gives 1%200%253A.
    PrSendUpdate odd;
    odd.setReaderSerialNumber(QStringLiteral("a/b,c"));
    odd.setFileNumber(1);
    odd.setFileVersion(QStringLiteral("1 0%3A"));
    const struct {
        QString url;
        QString expected;
    } cases[] = {
        {target.url(), base + "100,S1,"},
        {data.url(), base + "2,S1,0"},
        {done.url(), base + "3,S1,2,V3"},
        {odd.url(), base + "3,a%2Fb%2Cc,1,1%200%253A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.url, c.expected);

    // The outcome is not looked at. The call is here because it returns only after the exchange,
    // when the server has recorded the request.
    send<PrSendUpdate, PmSendUpdateInfo>(done);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& r = server.requests().front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.command, "3");
    EXPECT_EQ(r.serial, "S1");
    EXPECT_EQ(r.number, "2");
    EXPECT_EQ(r.version, "V3");
}

TEST_F(TmsClient, TheCodeInTheBodyDecidesWhateverTheStatus) {
    const struct {
        int status;
        QByteArray contentType;
        QByteArray body;
        bool success;
    } cases[] = {
        {500, "text/html", "<response><code>0</code></response>", true},
        {200, "text/xml", "<response><code>00</code></response>", false},
        {200, "text/xml", "<response><code> 0 </code></response>", false},
        {404, "text/plain", "Not Found", false},
        {302, "text/xml", "<response><code>R</code></response>", false},
    };
    // Only a code of exactly "0" is a success: status 500 with code 0 succeeds, while status 200
    // with "00" or " 0 " fails. Status 302 is handled by its body like the others.
    for (const auto& c : cases) {
        server.enqueue({sim::TmsReply::Ending::Answer, c.status, c.contentType, c.body});
        PrSendUpdate request;
        const auto o = send<PrSendUpdate, PmSendUpdateInfo>(request);
        EXPECT_EQ(o.successes, c.success ? 1 : 0) << c.body.toStdString();
        // A reply that arrived gives an entity even when it is a failure and even when it is not
        // XML, such as "Not Found". This is what tells it apart from the transport failures in the
        // next test.
        ASSERT_TRUE(o.entity) << c.body.toStdString();
    }
}

TEST_F(TmsClient, NoUsableReplyFailsWithoutAnEntity) {
    // Closed connection (the client tries a bodiless request once more on a
    // new one), reply over the cap, and an address that is neither TLS nor
    // loopback: each one failure with nothing.
    server.enqueue({sim::TmsReply::Ending::Close, 200, "text/xml", {}});
    server.enqueue({sim::TmsReply::Ending::Close, 200, "text/xml", {}});
    PrSendUpdate request;
    auto o = send<PrSendUpdate, PmSendUpdateInfo>(request);
    EXPECT_EQ(o.failures, 1);
    EXPECT_FALSE(o.entity);

    UpdateTiming& timing = UpdateTiming::shared();
    const qint64 cap = timing.maxReplyBytes;
    // The body below is longer than 64 bytes through its 100 spaces alone. Its code is 0, so
    // without the lowered cap it would count as a success.
    timing.maxReplyBytes = 64;
    server.enqueue(
        sim::TmsReply::xml("<response><code>0</code>" + QByteArray(100, ' ') + "</response>"));
    o = send<PrSendUpdate, PmSendUpdateInfo>(request);
    // Put back before the next request, which would otherwise run under the small cap as well.
    timing.maxReplyBytes = cap;
    EXPECT_EQ(o.failures, 1);
    EXPECT_FALSE(o.entity);

    // The server has already recorded the earlier attempts, so the check is that their number does
    // not grow.
    const size_t before = server.requests().size();
    useUpdateConfig(QStringLiteral("<key>scheme</key><string>http</string>"
                                   "<key>host</key><string>tms.example</string>"));
    o = send<PrSendUpdate, PmSendUpdateInfo>(request);
    EXPECT_EQ(o.failures, 1);
    EXPECT_FALSE(o.entity);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(TmsClient, IndicatorClosesBeforeTheFailureIsReported) {
    QStringList events;
    // The close hook notes itself before it runs the continuation it was given, so a failure
    // reported from that continuation lands behind "close" in the list.
    NetworkIndicator::install({[&] { events << "show"; },
                               [&](std::function<void()> then) {
                                   events << "close";
                                   then();
                               },
                               {},
                               {}});
    server.enqueue({sim::TmsReply::Ending::Close, 200, "text/xml", {}});
    server.enqueue({sim::TmsReply::Ending::Close, 200, "text/xml", {}});
    PrTargetData request;
    auto outcome = std::make_shared<int>(0);
    // Sent directly and not through the fixture's send, because the failure callback has to write
    // into the same list as the indicator hooks. The last argument turns the indicator on.
    request.send([](auto) {}, [&events](auto) { events << "failure"; }, true);
    ASSERT_TRUE(runUntil([&] { return events.size() == 3; }));
    // The hooks above refer to the local event list, so they are replaced here. The new close hook
    // still runs its continuation.
    NetworkIndicator::install({[] {}, [](std::function<void()> then) { then(); }, {}, {}});
    EXPECT_EQ(events, (QStringList{"show", "close", "failure"}));
}

TEST_F(TmsClient, FilesComeOnlyFromServersWhoseCertificateIsTrusted) {
    const QString key = QString::fromLatin1(APIManager::trustedRootsSettingKey);
    UserDefaults::standard().setObject(key, QStringLiteral(ZORV_TEST_CERTS "/trusted-ca.pem"));
    // The setting is followed by a reload here and again after its removal, so that the session
    // works with the roots that the setting names at that time.
    APIManager::sharedSession().reloadTrustedRoots();
    for (const char* name : {"trusted-server", "untrusted-server"}) {
        sim::FakeTmsServer tls;
        tls.files = {{QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("1"), "abc"}};
        startServer(tls, QString::fromLatin1(name));
        PrTargetData request;
        request.setReaderSerialNumber(QStringLiteral("S1"));
        const auto o = send<PrTargetData, PmTargetDataInfo>(request);
        const bool trusted = QByteArray(name) == "trusted-server";
        EXPECT_EQ(o.successes, trusted ? 1 : 0) << name;
        if (trusted) {
            ASSERT_TRUE(o.entity);
            EXPECT_EQ(o.entity->contents(), QByteArray("abc"));
            EXPECT_EQ(o.entity->displayFileName(), "A.CAP");
        } else {
            EXPECT_FALSE(o.entity);
            // The connection is given up during the TLS handshake, before a request is written, so
            // the server has recorded none.
            EXPECT_TRUE(tls.requests().empty());
        }
    }
    UserDefaults::standard().removeObject(key);
    APIManager::sharedSession().reloadTrustedRoots();
}

TEST_F(TmsClient, LogShowsContentsAsTheirSize) {
    server.files = {
        {QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), "SECRET-FILE-BYTES"}};
    PrTargetData request;
    const auto o = send<PrTargetData, PmTargetDataInfo>(request);
    EXPECT_EQ(o.successes, 1);
    EXPECT_FALSE(logText().contains(QByteArray("SECRET-FILE-BYTES").toBase64()));
    // The placeholder proves that the reply was logged at all. Without this check an empty log
    // would pass the one above, which looks for the contents in their base64 form.
    EXPECT_TRUE(logText().contains("<contents>(")) << logText().toStdString();
}
