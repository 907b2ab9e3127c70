#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace zorv {

// Where the terminal-management server is and how it is asked: built-in
// defaults, each replaced by the bundle's "MP200UpdateConfig" property list,
// fixed at first use.
class PcMP200UpdateConfig {
public:
    static PcMP200UpdateConfig& instance();
    // Rebuilds the process-wide record from the bundle (after an overlay change).
    static void reloadFromBundle();
    // A record built the way the first use builds it, from the bundle as it is now.
    static PcMP200UpdateConfig makeFromBundle() { return PcMP200UpdateConfig(); }

    const QString& urlstr() const { return urlstr_; }
    QByteArray method() const { return method_.toUtf8(); }
    const QString& path() const { return path_; }
    const QString& httpVersion() const { return httpVersion_; }
    const QString& wifiURL() const { return wifiURL_; }

private:
    PcMP200UpdateConfig();
    void apply(const QVariantMap& map);
    void buildUrl();

    QString wifiNetMode_ = QStringLiteral("1");
    QString wifiSSL_ = QStringLiteral("1");
    QString wifiURL_;
    QString wifiPath_ = QStringLiteral("/mp200updater");
    QString wifiPort_ = QStringLiteral("443");
    QString scheme_ = QStringLiteral("https");
    QString host_;
    QString path_ = QStringLiteral("/qlrt/App/");
    QString port_ = QStringLiteral("443");
    QString method_ = QStringLiteral("POST");
    QString httpVersion_ = QStringLiteral("HTTP/1.1");
    QString urlstr_;
};

} // namespace zorv
