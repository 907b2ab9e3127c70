#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

namespace zorv {

// The card-reader family; its value is also the reader-type request header.
enum class CardReaderType { MP200, iPos };

namespace CardReaderTypes {
QString rawValue(CardReaderType type);
// Exact match of "ctMP200" or "iPOS".
std::optional<CardReaderType> fromRawValue(const QString& raw);
// Match ignoring letter case, for the host's reader-type parameter.
std::optional<CardReaderType> parseIgnoringCase(const QString& text);
constexpr CardReaderType defaultType = CardReaderType::MP200;
} // namespace CardReaderTypes

enum class CameraFacing { Back = 1, Front = 2 };

// How and as whom the library talks to the gateway: the endpoint, fixed at
// first use from the built-in defaults and the bundle's "HttpConfig" property
// list, and the run-time values of the current public call.
class PcHttpConfig {
public:
    static PcHttpConfig& instance();

    // False when the "HttpConfig" file is there but cannot be read: then no
    // endpoint is known (empty host and base URL) and nothing is sent.
    bool isConfigured() const { return configured_; }

    // Endpoint (read only after construction).
    const QString& scheme() const { return scheme_; }
    const QString& host() const { return host_; }
    const QString& path() const { return path_; }
    const QString& port() const { return port_; }
    const QString& method() const { return method_; }
    const QString& httpVersion() const { return httpVersion_; }
    const QString& urlstr() const { return urlstr_; }
    const QString& txnVersion() const { return txnVersion_; }
    QByteArray httpMethod() const { return method_.toLatin1(); }

    // Run-time values: plain loads and stores.
    const QString& loginId() const { return loginId_; }
    void setLoginId(const QString& v) { loginId_ = v; }
    const QString& password() const { return password_; }
    void setPassword(const QString& v) { password_ = v; }
    const QString& merchantPassword() const { return merchantPassword_; }
    void setMerchantPassword(const QString& v) { merchantPassword_ = v; }
    const QString& userAgent() const { return userAgent_; }
    void setUserAgent(const QString& v) { userAgent_ = v; }
    CardReaderType cardReaderType() const { return cardReaderType_; }
    void setCardReaderType(CardReaderType v) { cardReaderType_ = v; }
    bool cardThreeWay() const { return cardThreeWay_; }
    void setCardThreeWay(bool v) { cardThreeWay_ = v; }
    CameraFacing cameraFacing() const { return cameraFacing_; }
    void setCameraFacing(CameraFacing v) { cameraFacing_ = v; }

    void clearCredentials();

    static CameraFacing parseCameraFacing(const std::optional<QString>& text);

    // A record built the way the first use builds it, from the bundle as it is
    // now (tests use it to read other property lists).
    static PcHttpConfig makeFromBundle() { return PcHttpConfig(); }
    // Rebuilds the process-wide record from the bundle (after an overlay change).
    static void reloadFromBundle();

private:
    PcHttpConfig();
    void apply(const QVariantMap& map);
    void buildUrl();

    bool configured_ = true;

    QString scheme_ = QStringLiteral("https");
    QString host_;
    QString path_ = QStringLiteral("/qlrt/App/");
    QString port_ = QStringLiteral("443");
    QString method_ = QStringLiteral("POST");
    QString httpVersion_ = QStringLiteral("HTTP/1.1");
    QString urlstr_;
    QString txnVersion_ = QStringLiteral("230");
    CardReaderType cardReaderType_ = CardReaderType::MP200;
    QString userAgent_;
    bool cardThreeWay_ = false;
    CameraFacing cameraFacing_ = CameraFacing::Back;
    QString loginId_;
    QString password_;
    QString merchantPassword_;
};

} // namespace zorv
