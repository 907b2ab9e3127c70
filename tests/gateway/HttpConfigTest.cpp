#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "platform/foundation/Bundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {
QByteArray plist(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body +
            QStringLiteral("</plist>"))
        .toUtf8();
}

// The endpoint built from an "HttpConfig" holding `body`.
PcHttpConfig configWith(const QString& body) {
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
    EXPECT_EQ(configWith(dict(entry("path", "qlrt/App"))).path(), "/qlrt/App/");
}

TEST(HttpConfig, FileOverridesKeyByKeyAndBadFilesKeepDefaults) {
    const PcHttpConfig c = configWith(dict(entry("txnVersion", "240") + entry("method", "PUT") +
                                           entry("X-KDReader-Type", "iPOS")));
    EXPECT_EQ(c.txnVersion(), "240");
    EXPECT_EQ(c.method(), "PUT");
    EXPECT_EQ(c.cardReaderType(), CardReaderType::iPos);

    const PcHttpConfig defaults = PcHttpConfig::makeFromBundle();
    for (const QString& bad : {QStringLiteral("<array/>"), QStringLiteral("<dict><key>x</key>"),
                               dict(entry("X-KDReader-Type", "ipos"))}) {
        const PcHttpConfig b = configWith(bad);
        EXPECT_EQ(b.urlstr(), defaults.urlstr()) << bad.toStdString();
        EXPECT_EQ(b.cardReaderType(), CardReaderType::MP200);
    }
    // A number where a text belongs is taken as its decimal text.
    EXPECT_EQ(configWith(dict("<key>port</key><integer>8443</integer>")).port(), "8443");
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
    EXPECT_EQ(c.loginId() + c.password() + c.merchantPassword(), "");
    EXPECT_EQ(c.userAgent(), "ua");
    EXPECT_EQ(c.cardReaderType(), CardReaderType::iPos);
    EXPECT_TRUE(c.cardThreeWay());
    EXPECT_EQ(c.cameraFacing(), CameraFacing::Front);

    using namespace CardReaderTypes;
    EXPECT_EQ(parseIgnoringCase("IPOS"), CardReaderType::iPos);
    EXPECT_EQ(parseIgnoringCase("ctmp200"), CardReaderType::MP200);
    EXPECT_FALSE(parseIgnoringCase("MP200"));
    EXPECT_FALSE(fromRawValue("ipos"));
    EXPECT_EQ(rawValue(CardReaderType::iPos), "iPOS");

    EXPECT_EQ(PcHttpConfig::parseCameraFacing(QStringLiteral("YES")), CameraFacing::Front);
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
    EXPECT_EQ(PcSystemConfig::makeForTesting().applicationType, "01");
    MainBundle::instance().setInfoDictionary(before);

    auto& http = PcHttpConfig::instance();
    http.setCardReaderType(CardReaderType::MP200);
    EXPECT_EQ(PcSystemConfig::cardReaderType(), CardReaderType::MP200);
    http.setCardReaderType(CardReaderType::iPos);
    EXPECT_EQ(PcSystemConfig::cardReaderType(), CardReaderType::iPos);
    http.setCardReaderType(CardReaderType::MP200);
}
