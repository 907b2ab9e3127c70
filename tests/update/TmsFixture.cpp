/*
 * Gives the update tests a running fake server, a configuration that points at it and a copy of
 * the log. A configuration is a plist in a fresh folder that overlays the bundle just while
 * PcMP200UpdateConfig is rebuilt. The server has to listen before its base URL is written into
 * such a file.
 */
#include "TmsFixture.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "support/TestSupport.h"
#include "update/PcMP200UpdateConfig.h"

#include <QDir>
#include <QFile>
#include <QSslKey>
#include <QUrl>

namespace zorv::test {

void useUpdateConfig(const QString& entries) {
    const QString folder = makeTempFolder(QStringLiteral("update-config"));
    QFile file(QDir(folder).filePath(QStringLiteral("MP200UpdateConfig.plist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                              "version=\"1.0\"><dict>%1</dict></plist>\n")
                   .arg(entries)
                   .toUtf8());
    // Closed before the reload, so that buffered text is on disk when the configuration is read.
    file.close();
    Bundle& bundle = Bundle::current();
    const QString before = bundle.overlayFolder();
    bundle.setOverlayFolder(folder);
    PcMP200UpdateConfig::reloadFromBundle();
    // Only the overlay goes back. The configuration just read stays in force until the next
    // reload.
    bundle.setOverlayFolder(before);
}

void pointUpdateConfigAt(const QString& baseUrl) {
    const QUrl base(baseUrl);
    // QUrl reports port -1 when an address names none, so baseUrl has to carry an explicit port.
    useUpdateConfig(QStringLiteral("<key>scheme</key><string>%1</string>"
                                   "<key>host</key><string>%2</string>"
                                   "<key>port</key><string>%3</string>"
                                   "<key>path</key><string>%4</string>")
                        .arg(base.scheme(), base.host())
                        .arg(base.port())
                        .arg(base.path()));
}

void TmsFixture::SetUp() {
    previousSink_ = Log::setSink([this](LogArea, const QString& line) { logLines << line; });
    startServer(server);
}

void TmsFixture::TearDown() {
    // The fixture's sink captures this, so it must be gone before the fixture is destroyed.
    Log::setSink(previousSink_);
    PcMP200UpdateConfig::reloadFromBundle();
}

void TmsFixture::startServer(sim::FakeTmsServer& s, const QString& certBaseName) {
    if (certBaseName.isEmpty()) {
        ASSERT_TRUE(s.listenPlain());
    } else {
        const QString base = QStringLiteral(ZORV_TEST_CERTS "/") + certBaseName;
        const auto certs = QSslCertificate::fromPath(base + QStringLiteral(".pem"));
        QFile keyFile(base + QStringLiteral(".key"));
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        ASSERT_FALSE(certs.isEmpty());
        ASSERT_TRUE(s.listenTls(certs.first(), key));
    }
    pointUpdateConfigAt(s.baseUrl());
}

void TmsFixture::waitForOneCall(const std::function<int()>& calls) {
    ASSERT_TRUE(runUntil([&] { return calls() > 0; }));
    // Lets a second callback that is already queued run too, so that the count of exactly one
    // means something.
    drainEvents();
    EXPECT_EQ(calls(), 1);
}

} // namespace zorv::test
