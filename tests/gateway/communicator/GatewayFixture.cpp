/*
 * Runs each test against a fake gateway and folds the communicator's three callbacks into one
 * Outcome. SetUp captures the log, empties the process-wide hooks and starts the server, after
 * which pointConfigAt aims the shared configuration singleton at it. The send and upload helpers
 * wire callbacks to a shared Outcome, start the exchange and run the event loop until a report is
 * in. TearDown puts the log sink back and checks the digest of the requests that the fixture's own
 * gateway recorded.
 */
#include "GatewayFixture.h"

#include "gateway/APIManager.h"
#include "gateway/NetworkIndicator.h"
#include "gateway/ReaderVersionSource.h"
#include "platform/foundation/Bundle.h"
#include "support/TestSupport.h"

#include <QFile>

namespace zorv::test {

QString Outcome::resultCode() const {
    // The cast gives null both when no entity arrived and when it is of another type, so either
    // case reads as an empty code.
    auto common = std::dynamic_pointer_cast<PmCommonEntity>(entity);
    return common ? common->resultCode : QString();
}

void GatewayFixture::SetUp() {
    // The sink goes in first, so that lines logged while the server starts are caught too.
    previousSink_ = Log::setSink([this](LogArea, const QString& line) { logLines << line; });
    NetworkIndicator::install({});
    ReaderVersionSource::setMp200AppVersionProvider({});
    startGateway(gateway);
}

void GatewayFixture::TearDown() {
    // The sink's lambda holds `this`, so it must be gone before the fixture is destroyed.
    Log::setSink(previousSink_);
    for (const auto& r : gateway.requests())
        EXPECT_TRUE(r.digestValid) << "digest refused for " << r.path.toStdString();
}

void GatewayFixture::startGateway(sim::FakeGateway& server, const QString& certBaseName,
                                  const QString& extraConfig) {
    if (certBaseName.isEmpty()) {
        ASSERT_TRUE(server.listenPlain());
    } else {
        const QString base = QStringLiteral(ZORV_TEST_CERTS "/") + certBaseName;
        const auto certs = QSslCertificate::fromPath(base + QStringLiteral(".pem"));
        QFile keyFile(base + QStringLiteral(".key"));
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        ASSERT_FALSE(certs.isEmpty());
        ASSERT_FALSE(key.isNull());
        ASSERT_TRUE(server.listenTls(certs.first(), key));
    }
    server.setAccount(kLogin, kPassword, kMerchantPassword);
    pointConfigAt(server, extraConfig);
}

void GatewayFixture::pointConfigAt(const sim::FakeGateway& server, const QString& extraConfig) {
    pointConfigAt(server.baseUrl(), extraConfig);
}

void GatewayFixture::pointConfigAt(const QString& baseUrl, const QString& extraConfig) {
    ASSERT_TRUE(sim::FakeGateway::pointLibraryAt(
        baseUrl, makeTempFolder(QStringLiteral("gateway-config")), extraConfig));
    PcHttpConfig& config = PcHttpConfig::instance();
    config.setLoginId(kLogin);
    config.setPassword(kPassword);
    // The configuration is a singleton that outlives a test, so a merchant password left by an
    // earlier one is cleared here. Call useMerchantPassword after this, not before.
    config.setMerchantPassword(QString());
    config.setUserAgent(QStringLiteral("ZorvTests/1.0 (x86_64; Linux 6.1; ja)"));
    config.setCardReaderType(CardReaderType::MP200);
}

void GatewayFixture::useMerchantPassword(bool on) {
    PcHttpConfig::instance().setMerchantPassword(on ? kMerchantPassword : QString());
}

void GatewayFixture::wire(const std::shared_ptr<Outcome>& o,
                          BrCommunicator::EntityCallback& success,
                          BrCommunicator::EntityCallback& failure,
                          BrCommunicator::ErrorCallback& error) {
    // Each callback owns a share of the Outcome, so a late report still writes to live memory
    // after the waiting function has returned.
    success = [o](EntityPtr e) {
        ++o->calls;
        o->kind = Outcome::Success;
        o->entity = std::move(e);
    };
    failure = [o](EntityPtr e) {
        ++o->calls;
        o->kind = Outcome::Failure;
        o->entity = std::move(e);
    };
    error = [o](const GatewayError& e) {
        ++o->calls;
        o->kind = Outcome::Error;
        o->error = e;
    };
}

void GatewayFixture::waitForOneReport(const Outcome& o, int deadlineMs) {
    // The first wait ends at any report. Draining the loop afterwards lets a queued second one
    // arrive, which the exact count then catches.
    EXPECT_TRUE(runUntil([&] { return o.calls > 0; }, deadlineMs)) << "no report arrived";
    drainEvents();
    EXPECT_EQ(o.calls, 1);
}

Outcome GatewayFixture::send(BrCommunicator& communicator, TransactionCommandType command,
                             const std::optional<QJsonObject>& parameters, bool showIndicator) {
    auto o = std::make_shared<Outcome>();
    BrCommunicator::EntityCallback success, failure;
    BrCommunicator::ErrorCallback error;
    wire(o, success, failure, error);
    communicator.request(command, parameters, showIndicator, success, failure, error,
                         PmCommonEntity::staticClass());
    waitForOneReport(*o);
    return *o;
}

Outcome GatewayFixture::upload(BrCommunicator& communicator, TransactionCommandType command,
                               const QByteArray& signature, const QJsonObject& parameters) {
    auto o = std::make_shared<Outcome>();
    BrCommunicator::EntityCallback success, failure;
    BrCommunicator::ErrorCallback error;
    wire(o, success, failure, error);
    communicator.upload(command, signature, parameters, success, failure, error,
                        PmCommonEntity::staticClass());
    waitForOneReport(*o);
    return *o;
}

} // namespace zorv::test
