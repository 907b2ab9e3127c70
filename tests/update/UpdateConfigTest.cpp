/*
 * Checks the address and the method that PcMP200UpdateConfig builds from the bundled file and from
 * overlay entries. Each set of entries rebuilds the one shared configuration, so TearDown reads
 * the bundled file again for the tests that follow.
 */
#include "TmsFixture.h"
#include "update/PcMP200UpdateConfig.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {
// The value goes into the XML as it is, so it must not contain an ampersand or an opening angle
// bracket.
QString entry(const char* key, const char* value) {
    return QStringLiteral("<key>%1</key><string>%2</string>")
        .arg(QString::fromLatin1(key), QString::fromLatin1(value));
}
} // namespace

class UpdateConfig : public ::testing::Test {
protected:
    void TearDown() override { PcMP200UpdateConfig::reloadFromBundle(); }
};

TEST_F(UpdateConfig, BundledFileNamesTheGatewayHostUnderTheAppPath) {
    PcMP200UpdateConfig::reloadFromBundle();
    EXPECT_EQ(PcMP200UpdateConfig::instance().urlstr(),
              "https://gateway.zorv-payments.example/qlrt/App/");
    EXPECT_EQ(PcMP200UpdateConfig::instance().method(), "POST");
}

TEST_F(UpdateConfig, AddressFromSchemeHostPortAndPath) {
    const struct {
        QString entries;
        const char* url;
    } cases[] = {
        {QString(), "https://gateway.zorv-payments.example/qlrt/App/"},
        {entry("scheme", "http") + entry("port", "80"),
         "http://gateway.zorv-payments.example/qlrt/App/"},
        {entry("port", "80"), "https://gateway.zorv-payments.example:80/qlrt/App/"},
        {entry("scheme", "HTTPS"), "HTTPS://gateway.zorv-payments.example:443/qlrt/App/"},
        {entry("port", "8443") + entry("host", "tms.test"), "https://tms.test:8443/qlrt/App/"},
        {entry("path", "mp200"), "https://gateway.zorv-payments.example/mp200/"},
        {entry("path", ""), "https://gateway.zorv-payments.example/"},
        {entry("path", "/"), "https://gateway.zorv-payments.example/"},
        {entry("path", "a/b"), "https://gateway.zorv-payments.example/a/b/"},
        {entry("mp200UpdateWifiURL", "elsewhere.test"),
         "https://gateway.zorv-payments.example/qlrt/App/"},
    };
    // Entries that are left out keep their defaults. The port is hidden only when it is the usual
    // one for a scheme in lower case: http with 80 shows none, https with 80 shows :80, and HTTPS
    // shows :443. The path gets one slash at each end, so "mp200" becomes /mp200/, while an empty
    // path and "/" both give a single slash.
    for (const auto& c : cases) {
        useUpdateConfig(c.entries);
        EXPECT_EQ(PcMP200UpdateConfig::instance().urlstr(), QString::fromLatin1(c.url))
            << c.entries.toStdString();
    }
    useUpdateConfig(entry("method", "GET"));
    EXPECT_EQ(PcMP200UpdateConfig::instance().method(), "GET");
}
