#include "gateway/APIManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <cstring>
#include <vector>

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

} // namespace

// What one exchange gathers while it runs, shared by its handlers.
struct ExchangeProgress {
    qint64 deadlineMs = 0;
    bool timedOut = false;
    bool tooLarge = false;
    qint64 maxBytes = APIManager::maxReplyBytes;
    QByteArray body;
};

namespace {

// The outcome of a finished reply: transport failures first, then the checks
// that only a reply that arrived can fail.
std::optional<GatewayError> judge(QNetworkReply& reply, const std::optional<int>& status,
                                  const ExchangeProgress& exchange,
                                  APIManager::Acceptance acceptance) {
    if (exchange.timedOut)
        return GatewayError{GatewayError::Code::TimedOut, status.value_or(0),
                            QStringLiteral("The request timed out.")};
    if (exchange.tooLarge)
        return GatewayError{
            GatewayError::Code::ReplyTooLarge, status.value_or(0),
            QStringLiteral("The reply is longer than %1 bytes.").arg(exchange.maxBytes)};
    if (!status)
        return GatewayError{GatewayError::Code::NetworkFailure, 0, reply.errorString()};
    if (acceptance == APIManager::Acceptance::AnyReply) {
        // An error status still carries a body for the caller to read; only
        // a failure below HTTP ends the exchange without one.
        const auto e = reply.error();
        if (e != QNetworkReply::NoError &&
            (e < QNetworkReply::ContentAccessDenied || e > QNetworkReply::UnknownServerError))
            return GatewayError{GatewayError::Code::NetworkFailure, *status, reply.errorString()};
        return std::nullopt;
    }
    if (*status < 200 || *status >= 400)
        return GatewayError{
            GatewayError::Code::UnacceptableStatusCode, *status,
            QStringLiteral("Response status code was unacceptable: %1.").arg(*status)};
    if (reply.error() != QNetworkReply::NoError)
        return GatewayError{GatewayError::Code::NetworkFailure, *status, reply.errorString()};
    if (acceptance == APIManager::Acceptance::JsonReply) {
        const QByteArray type = reply.rawHeader("Content-Type");
        if (!isJsonMediaType(type))
            return GatewayError{GatewayError::Code::UnacceptableContentType, *status,
                                QStringLiteral("Response Content-Type \"%1\" was unacceptable.")
                                    .arg(QString::fromLatin1(type))};
    }
    return std::nullopt;
}

// A request body that can be read once. The HTTP client sends a request
// again on a new connection when the first one closes after the request was
// written, rewinding the body to do so; a payment sent twice may be charged
// twice, so the rewind is refused and the client ends the exchange instead.
// Once the reply's header has arrived the client no longer resends; it only
// rewinds to prepare a redirect, which the manual policy never follows.
class SendOnceBody : public QIODevice {
public:
    explicit SendOnceBody(QByteArray bytes) : bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void replyArrived() { replyArrived_ = true; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return bytes_.size(); }
    bool reset() override { return rewindable() && QIODevice::reset(); }
    bool seek(qint64 pos) override {
        return (rewindable() || pos == this->pos()) && QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, bytes_.size() - pos());
        if (n <= 0)
            return 0;
        std::memcpy(data, bytes_.constData() + pos(), size_t(n));
        started_ = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool rewindable() const { return !started_ || replyArrived_; }

    const QByteArray bytes_;
    bool started_ = false;
    bool replyArrived_ = false;
};

// Moves what has arrived into the exchange's body; false once the body is
// over the limit, when it is dropped.
bool takeArrived(QNetworkReply& reply, ExchangeProgress& exchange) {
    if (exchange.tooLarge)
        return false;
    // Asked for no more than has arrived: a read allocates what it asks for.
    const qint64 room = exchange.maxBytes + 1 - exchange.body.size();
    exchange.body += reply.read(std::min(reply.bytesAvailable(), room));
    if (exchange.body.size() <= exchange.maxBytes)
        return true;
    exchange.tooLarge = true;
    exchange.body.clear();
    return false;
}

// How often a running exchange compares its clock with its deadline.
constexpr int kDeadlineCheckMs = 250;
// How much of a reply the client holds before it is read out.
constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

// Ends every running exchange that has passed its deadline, with one timer
// for all of them: the limit is on the whole exchange as measured on the
// session's clock (which tests set), not on silence on the wall clock, so
// the client's own transfer time-out cannot serve. The timer runs only
// while an exchange does.
class ExchangeDeadlines : public QObject {
public:
    using QObject::QObject;

    void add(QNetworkReply* reply, std::shared_ptr<ExchangeProgress> exchange, Clock* clock,
             int timeoutMs) {
        running_.push_back({reply, std::move(exchange), clock});
        const int interval = std::max(1, std::min(timeoutMs, kDeadlineCheckMs));
        if (!timer_.isActive() || interval < intervalMs_) {
            intervalMs_ = interval;
            timer_.start(interval, this);
        }
    }
    void remove(QNetworkReply* reply) {
        std::erase_if(running_, [reply](const Entry& e) { return e.reply == reply; });
    }

protected:
    void timerEvent(QTimerEvent*) override {
        // Aborting finishes the reply at once, and its handler takes it off
        // the list: the expired ones are gathered first.
        QList<QPointer<QNetworkReply>> expired;
        for (const Entry& e : running_)
            if (e.reply && e.clock->nowMs() >= e.exchange->deadlineMs) {
                e.exchange->timedOut = true;
                expired.append(e.reply);
            }
        std::erase_if(running_, [](const Entry& e) { return !e.reply; });
        for (const auto& reply : expired)
            if (reply)
                reply->abort();
        if (running_.empty())
            timer_.stop();
    }

private:
    struct Entry {
        QPointer<QNetworkReply> reply;
        std::shared_ptr<ExchangeProgress> exchange;
        Clock* clock;
    };
    std::vector<Entry> running_;
    QBasicTimer timer_;
    int intervalMs_ = kDeadlineCheckMs;
};

namespace {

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
// event loop it works on rather than after it; and it goes first, while the
// application is still whole: an exchange just aborted (a time-out) leaves
// work to the client's own thread that the application's last steps would
// cut short, leaking what that work would have freed.
QNetworkAccessManager& APIManager::manager() {
    if (!manager_) {
        QCoreApplication* app = QCoreApplication::instance();
        manager_ = new QNetworkAccessManager;
        watch_ = new ExchangeDeadlines(manager_);
        if (app) {
            manager_->moveToThread(app->thread());
            manager_->setParent(app);
            qAddPostRoutine(&APIManager::dropClient);
        }
    }
    return *manager_;
}

ExchangeDeadlines& APIManager::watch() {
    manager();
    return *watch_;
}

void APIManager::dropClient() {
    delete sharedSession().manager_.data();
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
    start(std::move(request), method, body, timeoutMs,
          requireJsonContentType ? Acceptance::JsonReply : Acceptance::SuccessStatus, maxReplyBytes,
          std::move(done), std::move(uploadProgress));
}

void APIManager::sendAcceptingAnyReply(QNetworkRequest request, const QByteArray& method,
                                       int timeoutMs, qint64 maxBytes, Completion done) {
    start(std::move(request), method, {}, timeoutMs, Acceptance::AnyReply,
          std::min(maxBytes, maxReplyBytes), std::move(done), {});
}

void APIManager::start(QNetworkRequest request, const QByteArray& method, const QByteArray& body,
                       int timeoutMs, Acceptance acceptance, qint64 maxBytes, Completion done,
                       Progress uploadProgress) {
    request.setSslConfiguration(ssl_);
    // The gateway speaks HTTP/1.1 header lines as named.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The body and its digest go to the configured gateway and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());

    auto* content = new SendOnceBody(body);
    QNetworkReply* reply = manager().sendCustomRequest(request, method, content);
    content->setParent(reply);
    reply->setReadBufferSize(kReadBufferBytes);
    auto exchange = std::make_shared<ExchangeProgress>();
    exchange->maxBytes = maxBytes;
    Clock* clock = timing.clock;
    exchange->deadlineMs = clock->nowMs() + timeoutMs;

    watch().add(reply, exchange, clock, timeoutMs);

    // A reply over the limit is dropped as soon as it shows its size: by
    // its announced length, or by what has arrived.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, exchange, content] {
        content->replyArrived();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > exchange->maxBytes) {
            exchange->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, exchange] {
        if (!exchange->tooLarge && !takeArrived(*reply, *exchange))
            reply->abort();
    });
    if (uploadProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [uploadProgress](qint64 s, qint64 t) { uploadProgress(s, t); });

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [this, reply, exchange, acceptance, request, method, body, done = std::move(done)] {
            watch().remove(reply);
            ExchangeRecord record;
            // Only the gateway's log reads the request back.
            if (Log::enabled(LogArea::Gateway))
                record.request = describe(request, method, body);
            const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (statusAttr.isValid())
                record.httpStatus = statusAttr.toInt();
            record.replyHeaders = reply->rawHeaderPairs();
            if (reply->isOpen())
                takeArrived(*reply, *exchange);
            record.body = std::move(exchange->body);
            record.error = judge(*reply, record.httpStatus, *exchange, acceptance);
            reply->deleteLater();
            done(record);
        });
}

} // namespace zorv
