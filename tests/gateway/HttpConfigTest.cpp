/*
 * Builds the gateway endpoint from property lists and checks how its address, reader type and
 * credentials come out. The helpers assemble plist text, write it to a temporary overlay folder
 * and point the current bundle there while PcHttpConfig::makeFromBundle reads it. The bundle, the
 * main bundle's info dictionary and PcHttpConfig::instance() are shared by the whole process, so a
 * test that changes one sets it again before it ends. The last test covers the system
 * configuration, whose reader type follows that shared endpoint.
 */
#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "platform/foundation/Bundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {
// The body goes in as it is, neither checked nor escaped, which lets a test pass an unclosed or
// wrongly typed root.
QByteArray plist(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body +
            QStringLiteral("</plist>"))
        .toUtf8();
}

// The endpoint built from an "HttpConfig" holding `body`.
PcHttpConfig configWith(const QString& body) {
    // The file has to be written and the overlay set before makeFromBundle runs. The former folder
    // is put back before returning, or later tests that expect the built-in endpoint would read
    // this one.
    const QString overlay = test::makeTempFolder("http");
    test::writeFile(overlay, "HttpConfig.plist", plist(body));
    const QString before = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(overlay);
    PcHttpConfig c = PcHttpConfig::makeFromBundle();
    Bundle::current().setOverlayFolder(before);
    return c;
}

QString dict(const QString& entries) {
    return "<dict>" + entries + "</dict>";
}
QString entry(const char* k, const char* v) {
    // Values are not escaped, so an "&" or "<" in one would break the XML.
    return QStringLiteral("<key>%1</key><string>%2</string>").arg(k, v);
}
} // namespace

TEST(HttpConfig, BaseUrl) {
    const PcHttpConfig plain = PcHttpConfig::makeFromBundle();
    EXPECT_EQ(plain.urlstr(), "https://" + plain.host() + "/qlrt/App/");
    EXPECT_EQ(plain.txnVersion(), "230");
    EXPECT_EQ(plain.httpMethod(), "POST");

    const std::pair<QString, QString> cases[] = {
        {entry("scheme", "http") + entry("port", "80") + entry("host", "h"), "http://h/qlrt/App/"},
        {entry("scheme", "http") + entry("port", "443") + entry("host", "h"),
         "http://h:443/qlrt/App/"},
        {entry("scheme", "HTTPS") + entry("port", "443") + entry("host", "h"),
         "HTTPS://h:443/qlrt/App/"},
        {entry("host", "h") + entry("path", "qlrt/App"), "https://h/qlrt/App/"},
        {entry("host", "h") + entry("path", "/"), "https://h/"},
        {entry("host", "h") + entry("path", ""), "https://h/"},
        {entry("host", "h") + entry("port", ""), "https://h:/qlrt/App/"},
    };
    for (const auto& [body, url] : cases)
        EXPECT_EQ(configWith(dict(body)).urlstr(), url) << body.toStdString();
    // The slashes are already in path() itself, not added only when the URL is put together.
    EXPECT_EQ(configWith(dict(entry("path", "qlrt/App"))).path(), "/qlrt/App/");
}

TEST(HttpConfig, FileOverridesKeyByKeyAndBadEntriesKeepDefaults) {
    const PcHttpConfig c = configWith(dict(entry("txnVersion", "240") + entry("method", "PUT") +
                                           entry("X-KDReader-Type", "iPOS")));
    EXPECT_EQ(c.txnVersion(), "240");
    EXPECT_EQ(c.method(), "PUT");
    EXPECT_EQ(c.cardReaderType(), CardReaderType::iPos);

    const PcHttpConfig defaults = PcHttpConfig::makeFromBundle();
    EXPECT_TRUE(defaults.isConfigured());
    // Reader names in the file are matched by exact case: "iPOS" is known, "ipos" is not. An
    // unknown one falls back to MP200 and leaves the rest of the endpoint usable.
    const PcHttpConfig unknownReader = configWith(dict(entry("X-KDReader-Type", "ipos")));
    EXPECT_TRUE(unknownReader.isConfigured());
    EXPECT_EQ(unknownReader.urlstr(), defaults.urlstr());
    EXPECT_EQ(unknownReader.cardReaderType(), CardReaderType::MP200);
    // A number where a text belongs is taken as its decimal text.
    EXPECT_EQ(configWith(dict("<key>port</key><integer>8443</integer>")).port(), "8443");
}

// Only a missing file means the built-in endpoint: a file that is there but
// cannot be read leaves no host and no base URL to send to.
TEST(HttpConfig, UnreadableFilesConfigureNoGateway) {
    // In turn: bytes that are no plist, a dictionary cut off after its host, a root that is an
    // array, a plist with no root, and an empty file. The second shows that a host read before the
    // break is not kept.
    const QByteArray files[] = {
        "garbage \x01\x02",
        plist("<dict><key>host</key><string>127.0.0.1"),
        plist("<array><string>h</string></array>"),
        plist(""),
        "",
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Repeats the steps of configWith because that helper wraps its text in a plist, and these
        // bytes must reach the file unchanged.
        const QString overlay = test::makeTempFolder("http");
        test::writeFile(overlay, "HttpConfig.plist", file);
        const QString before = Bundle::current().overlayFolder();
        Bundle::current().setOverlayFolder(overlay);
        const PcHttpConfig c = PcHttpConfig::makeFromBundle();
        Bundle::current().setOverlayFolder(before);
        EXPECT_FALSE(c.isConfigured());
        EXPECT_TRUE(c.host().isEmpty());
        EXPECT_TRUE(c.urlstr().isEmpty());
    }
}

TEST(HttpConfig, CredentialsAndReaderType) {
    PcHttpConfig c = PcHttpConfig::makeFromBundle();
    c.setLoginId("u");
    c.setPassword("p");
    c.setMerchantPassword("m");
    c.setUserAgent("ua");
    c.setCardReaderType(CardReaderType::iPos);
    c.setCardThreeWay(true);
    c.setCameraFacing(CameraFacing::Front);
    c.clearCredentials();
    // The joined text is empty only if all three parts are, so one check covers them.
    EXPECT_EQ(c.loginId() + c.password() + c.merchantPassword(), "");
    EXPECT_EQ(c.userAgent(), "ua");
    EXPECT_EQ(c.cardReaderType(), CardReaderType::iPos);
    EXPECT_TRUE(c.cardThreeWay());
    EXPECT_EQ(c.cameraFacing(), CameraFacing::Front);

    using namespace CardReaderTypes;
    // Ignoring case still needs the whole name: "ctmp200" matches, but "MP200" without its prefix
    // does not.
    EXPECT_EQ(parseIgnoringCase("IPOS"), CardReaderType::iPos);
    EXPECT_EQ(parseIgnoringCase("ctmp200"), CardReaderType::MP200);
    EXPECT_FALSE(parseIgnoringCase("MP200"));
    EXPECT_FALSE(fromRawValue("ipos"));
    EXPECT_EQ(rawValue(CardReaderType::iPos), "iPOS");

    EXPECT_EQ(PcHttpConfig::parseCameraFacing(QStringLiteral("YES")), CameraFacing::Front);
    // The setting is a yes or no, not a side: even the word "front" gives the back camera.
    for (const char* back : {"no", "0", "front"})
        EXPECT_EQ(PcHttpConfig::parseCameraFacing(QString::fromLatin1(back)), CameraFacing::Back);
    EXPECT_EQ(PcHttpConfig::parseCameraFacing(std::nullopt), CameraFacing::Back);
}

TEST(SystemConfig, ApplicationTypeAndReaderType) {
    const QVariantMap before = MainBundle::instance().infoDictionary();
    EXPECT_EQ(PcSystemConfig::makeForTesting().applicationType, "01");
    MainBundle::instance().setInfoDictionary({{"ZorvApplicationType", "03"}});
    EXPECT_EQ(PcSystemConfig::makeForTesting().applicationType, "03");
    MainBundle::instance().setInfoDictionary({{"ZorvApplicationType", 3}});
    // The number 3 is not turned into text here, unlike a port in the endpoint file. The result is
    // the default "01" and not the "03" of the step before, as each call reads the dictionary
    // afresh.
    EXPECT_EQ(PcSystemConfig::makeForTesting().applicationType, "01");
    // The checks above are EXPECTs, which carry on after a failure, so this restore is still
    // reached.
    MainBundle::instance().setInfoDictionary(before);

    auto& http = PcHttpConfig::instance();
    // Set explicitly first, so the check does not depend on what an earlier test left in the
    // shared instance.
    http.setCardReaderType(CardReaderType::MP200);
    EXPECT_EQ(PcSystemConfig::cardReaderType(), CardReaderType::MP200);
    http.setCardReaderType(CardReaderType::iPos);
    EXPECT_EQ(PcSystemConfig::cardReaderType(), CardReaderType::iPos);
    http.setCardReaderType(CardReaderType::MP200);
}
