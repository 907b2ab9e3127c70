#pragma once

#include "gateway/ExchangeRecord.h"
#include "platform/foundation/Clock.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <functional>

class QNetworkRequest;

namespace zorv {

class ExchangeDeadlines;

// The one HTTP session of the process. Every exchange runs on the main
// thread's event loop, is verified against the system's roots plus the roots
// named by a setting, and ends within a limit on the whole exchange (not only
// on silence). All requests share one TLS configuration: the client reuses
// open connections across requests, so a stricter per-request configuration
// would not hold.
class APIManager {
public:
    static APIManager& sharedSession();

    // Limits of one exchange, from sending the request to the last reply
    // byte, measured on `clock`.
    struct Timing {
        int requestTimeoutMs = 180'000;
        int uploadTimeoutMs = 60'000;
        Clock* clock = &Clock::system();
    };
    Timing timing;

    // The largest reply body taken; a longer one ends the exchange with no
    // answer, and the connection is dropped as soon as it shows the size.
    static constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

    // User-defaults key: a PEM file path, or a list of them, whose
    // certificates are trusted as roots besides the system's.
    static constexpr const char* trustedRootsSettingKey = "ZorvTrustedRootCertificateFiles";
    // Re-reads the setting above (read once when the session is made).
    void reloadTrustedRoots();
    void addTrustedRoots(const QList<QSslCertificate>& roots);
    const QSslConfiguration& sslConfiguration() const { return ssl_; }

    using Completion = std::function<void(const ExchangeRecord&)>;
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // Sends one request and calls `done` exactly once on the main thread. A
    // reply is accepted when its status is 200 to 399 and, with
    // `requireJsonContentType`, its media type is "application/json"
    // (parameters such as a charset allowed); anything else fills `error`.
    // The request goes out at most once and only to its own URL: a
    // connection lost after it was written ends the exchange with no answer
    // (the gateway may have acted on it), and a redirect is the answer itself.
    void send(QNetworkRequest request, const QByteArray& method, const QByteArray& body,
              int timeoutMs, bool requireJsonContentType, Completion done,
              Progress uploadProgress = {});

    // Which replies an exchange accepts.
    enum class Acceptance { SuccessStatus, JsonReply, AnyReply };

    // Sends one request without a body and accepts whatever reply arrives,
    // of any status and content type, up to `maxBytes` of body (never more
    // than `maxReplyBytes`); a longer reply fails like a lost connection.
    // Redirects are not followed, as with `send`.
    void sendAcceptingAnyReply(QNetworkRequest request, const QByteArray& method, int timeoutMs,
                               qint64 maxBytes, Completion done);

private:
    void start(QNetworkRequest request, const QByteArray& method, const QByteArray& body,
               int timeoutMs, Acceptance acceptance, qint64 maxBytes, Completion done,
               Progress uploadProgress);
    APIManager();
    void rebuildSslConfiguration();
    QNetworkAccessManager& manager();
    ExchangeDeadlines& watch();
    static void dropClient();

    QPointer<QNetworkAccessManager> manager_;
    ExchangeDeadlines* watch_ = nullptr; // a child of the client
    QList<QSslCertificate> settingRoots_;
    QList<QSslCertificate> addedRoots_;
    QSslConfiguration ssl_;
};

} // namespace zorv
