#include "gateway/APIManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace zorv {

namespace {

bool isJsonMediaType(const QByteArray& contentType) {
    const QByteArray mediaType = contentType.split(';').value(0).trimmed();
    return mediaType.compare("application/json", Qt::CaseInsensitive) == 0;
}

ExchangeRecord::Request describe(const QNetworkRequest& request, const QByteArray& method,
                                 const QByteArray& body) {
    ExchangeRecord::Request sent{request.url().toString(QUrl::FullyEncoded), method, {}, body};
    for (const QByteArray& name : request.rawHeaderList())
        sent.headers.append({name, request.rawHeader(name)});
    return sent;
}

// The outcome of a finished reply: transport failures first, then the checks
// that only a reply that arrived can fail.
std::optional<GatewayError> judge(QNetworkReply& reply, const std::optional<int>& status,
                                  bool timedOut, bool requireJsonContentType) {
    if (timedOut)
        return GatewayError{GatewayError::Code::TimedOut, status.value_or(0),
                            QStringLiteral("The request timed out.")};
    if (!status)
        return GatewayError{GatewayError::Code::NetworkFailure, 0, reply.errorString()};
    if (*status < 200 || *status >= 400)
        return GatewayError{
            GatewayError::Code::UnacceptableStatusCode, *status,
            QStringLiteral("Response status code was unacceptable: %1.").arg(*status)};
    if (reply.error() != QNetworkReply::NoError)
        return GatewayError{GatewayError::Code::NetworkFailure, *status, reply.errorString()};
    if (requireJsonContentType) {
        const QByteArray type = reply.rawHeader("Content-Type");
        if (!isJsonMediaType(type))
            return GatewayError{GatewayError::Code::UnacceptableContentType, *status,
                                QStringLiteral("Response Content-Type \"%1\" was unacceptable.")
                                    .arg(QString::fromLatin1(type))};
    }
    return std::nullopt;
}

QList<QSslCertificate> rootsFromSetting() {
    const QVariant value =
        UserDefaults::standard().object(QString::fromLatin1(APIManager::trustedRootsSettingKey));
    QStringList paths =
        value.typeId() == QMetaType::QString ? QStringList{value.toString()} : value.toStringList();
    QList<QSslCertificate> roots;
    for (const QString& path : paths) {
        const auto certs = QSslCertificate::fromPath(path, QSsl::Pem);
        if (certs.isEmpty())
            zlog(LogArea::Gateway) << "no certificate could be read from" << path;
        roots += certs;
    }
    return roots;
}

} // namespace

APIManager& APIManager::sharedSession() {
    static APIManager session;
    return session;
}

APIManager::APIManager() {
    settingRoots_ = rootsFromSetting();
    rebuildSslConfiguration();
}

// The client belongs to the application object, so it goes down with the
// event loop it works on rather than after it.
QNetworkAccessManager& APIManager::manager() {
    if (!manager_) {
        QCoreApplication* app = QCoreApplication::instance();
        manager_ = new QNetworkAccessManager;
        if (app) {
            manager_->moveToThread(app->thread());
            manager_->setParent(app);
        }
    }
    return *manager_;
}

void APIManager::reloadTrustedRoots() {
    settingRoots_ = rootsFromSetting();
    rebuildSslConfiguration();
}

void APIManager::addTrustedRoots(const QList<QSslCertificate>& roots) {
    addedRoots_ += roots;
    rebuildSslConfiguration();
}

void APIManager::rebuildSslConfiguration() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = settingRoots_ + addedRoots_;
    // Setting the roots explicitly stops the on-demand loading of the
    // system's roots, so they are listed along with the added ones.
    if (!extra.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    ssl_ = config;
}

void APIManager::send(QNetworkRequest request, const QByteArray& method, const QByteArray& body,
                      int timeoutMs, bool requireJsonContentType, Completion done,
                      Progress uploadProgress) {
    request.setSslConfiguration(ssl_);
    // The gateway speaks HTTP/1.1 header lines as named.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply* reply = manager().sendCustomRequest(request, method, body);
    auto sent = describe(request, method, body);
    auto timedOut = std::make_shared<bool>(false);

    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    limit->start(timeoutMs);

    if (uploadProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [uploadProgress](qint64 s, qint64 t) { uploadProgress(s, t); });

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, timedOut, requireJsonContentType, sent = std::move(sent), done = std::move(done)] {
            ExchangeRecord record;
            record.request = sent;
            const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (statusAttr.isValid())
                record.httpStatus = statusAttr.toInt();
            for (const auto& h : reply->rawHeaderPairs())
                record.replyHeaders.append(h);
            if (reply->isOpen())
                record.body = reply->readAll();
            record.error = judge(*reply, record.httpStatus, *timedOut, requireJsonContentType);
            reply->deleteLater();
            done(record);
        });
}

} // namespace zorv
