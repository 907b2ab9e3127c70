/*
 * Runs requests over TLS against servers with certificates from two authorities and checks which
 * of them the client will talk to. Refusal is judged from both ends: the caller gets a network
 * failure, and the server has no request on record. Each startGateway call moves the shared
 * configuration to the newest server, so the order of the steps matters.
 */
#include "GatewayFixture.h"

#include "gateway/APIManager.h"
#include "platform/foundation/UserDefaults.h"

using namespace zorv;
using namespace zorv::test;

class Tls : public GatewayFixture {};

// The client trusts the test authority only because the setting names it;
// a server whose certificate comes from another authority is refused.
TEST_F(Tls, TrustsTheRootsTheSettingAddsAndNothingElse) {
    sim::FakeGateway untrusted;
    startGateway(untrusted, "untrusted-server");
    BrCommunicator communicator;
    Outcome o = send(communicator, TransactionCommandType::Config, QJsonObject{});
    EXPECT_EQ(o.kind, Outcome::Error);
    EXPECT_EQ(o.error.code, GatewayError::Code::NetworkFailure);
    EXPECT_TRUE(untrusted.requests().empty());

    UserDefaults::standard().setObject(QString::fromLatin1(APIManager::trustedRootsSettingKey),
                                       QStringLiteral(ZORV_TEST_CERTS "/trusted-ca.pem"));
    // The shared session outlives the change of the setting, so it is told to read the roots again
    // once the new value is stored.
    APIManager::sharedSession().reloadTrustedRoots();

    // Still refused with the test authority trusted: it did not sign this one.
    sim::FakeGateway stillUntrusted;
    startGateway(stillUntrusted, "untrusted-server");
    o = send(communicator, TransactionCommandType::Config, QJsonObject{});
    EXPECT_EQ(o.kind, Outcome::Error);
    EXPECT_TRUE(stillUntrusted.requests().empty());

    for (bool merchant : {false, true}) {
        sim::FakeGateway trusted;
        startGateway(trusted, "trusted-server");
        // This has to follow startGateway, which clears the merchant password while it resets the
        // configuration.
        useMerchantPassword(merchant);
        o = send(communicator, TransactionCommandType::Config, QJsonObject{});
        EXPECT_EQ(o.kind, Outcome::Success);
        ASSERT_EQ(trusted.requests().size(), 1u);
        const auto& r = trusted.requests().front();
        // TearDown looks only at the fixture's own gateway, so the digest is checked here for this
        // local server.
        EXPECT_TRUE(r.digestValid);
        EXPECT_EQ(r.headerValues(merchant ? "content-mhmac" : "content-hmac").size(), 1);
        EXPECT_EQ(r.headerValues("X-KDReader-Version"), QList<QByteArray>{"----"});
        EXPECT_EQ(r.json().value("txnType").toString(), "config");
    }
    UserDefaults::standard().removeObject(QString::fromLatin1(APIManager::trustedRootsSettingKey));
}
