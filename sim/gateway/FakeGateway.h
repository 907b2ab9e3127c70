#pragma once

#include "gateway/TransactionCommandType.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zorv::sim {

// One request as the fake gateway received it.
struct RecordedRequest {
    QByteArray method;
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The digest header was present once and matched the account.
    bool digestValid = false;
    // The command named by the path; none for a path of no command.
    std::optional<TransactionCommandType> command;
    // What is wrong with the body against the command's key list.
    QStringList bodyProblems;
    // What the fake answered: the HTTP status and the body; status 0 when the
    // connection ended without a whole reply.
    int replyStatus = 0;
    QByteArray replyBody;

    // Every value received under `name` (compared without letter case).
    QList<QByteArray> headerValues(const QByteArray& name) const;
    std::optional<QByteArray> header(const QByteArray& name) const;
    bool isMultipart() const;
    // The content of the multipart part named `name`; none when the body is
    // not multipart or has no such part.
    std::optional<QByteArray> part(const QByteArray& name) const;
    // The body as a JSON object, or for a multipart body its "jsonData" part;
    // empty when it is not one.
    QJsonObject json() const;
};

// How the fake answers one request.
struct ScriptedReply {
    // What the connection does once the request has been read.
    enum class Ending {
        Answer,
        Hold,  // never answer: the client's time limit has to end the exchange
        Close, // close the connection without a byte of reply
        Reset, // reset the connection without a byte of reply
        // The status line and the headers (a Content-Length of the body
        // included), then the connection closes before the body.
        CloseAfterHeader
    };
    Ending ending = Ending::Answer;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body = R"({"status":"success"})";
    // Header lines besides the content type and length ("Location" ...).
    QList<QPair<QByteArray, QByteArray>> headers;
    // When set, the body is this many bytes made up while the connection
    // drains, instead of `body`; without `declareLength` no Content-Length
    // is sent and the end of the connection ends the body.
    qint64 streamedSize = 0;
    bool declareLength = true;

    static ScriptedReply json(const QJsonObject& object, int status = 200);
    static ScriptedReply held();
    static ScriptedReply endWith(Ending how);
    static ScriptedReply redirect(int status, const QString& location);
    static ScriptedReply streamed(qint64 size, bool declareLength);
};

// A payment gateway on 127.0.0.1 with a free port, plain or TLS. It records
// every request, checks the digest header the way the gateway does (from the
// account, the command of the path and the header's own time stamp), checks
// the body against the command's key list, and answers from the queued
// replies, then from the command's script, then from the script, then with
// its own answer to the command.
class FakeGateway : public QAbstractHttpServer {
public:
    using Script = std::function<ScriptedReply(const RecordedRequest&)>;
    // A fault injected into one exchange: a reply in place of every other
    // answer, or none to let the request go on to them.
    using Fault = std::function<std::optional<ScriptedReply>(const RecordedRequest&)>;

    explicit FakeGateway(QObject* parent = nullptr);

    bool listenPlain();
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);
    quint16 port() const { return port_; }
    // The base URL of the commands: scheme, 127.0.0.1, port and base path.
    QString baseUrl() const;
    void setBasePath(const QString& path) { basePath_ = path; }
    // Points the library at `baseUrl` the way a host points it at any
    // gateway: an HttpConfig.plist (with `extraConfig` entries appended) in
    // `overlayFolder`, read into the endpoint configuration. The bundle's
    // overlay is left as it was. False when the file cannot be written.
    static bool pointLibraryAt(const QString& baseUrl, const QString& overlayFolder,
                               const QString& extraConfig = QString());
    bool pointLibraryHere(const QString& overlayFolder) const {
        return pointLibraryAt(baseUrl(), overlayFolder);
    }
    const QString& basePath() const { return basePath_; }

    void setAccount(const QString& loginId, const QString& password,
                    const QString& merchantPassword = QString());
    void setScript(Script script) { script_ = std::move(script); }
    void setCommandScript(TransactionCommandType command, Script script) {
        commandScripts_[command] = std::move(script);
    }
    // Answers a body that breaks its command's key list with status 400 and
    // result code "902" instead of a reply; off by default, when the
    // problems are only recorded.
    void setRefuseBadBodies(bool on) { refuseBadBodies_ = on; }
    void enqueue(ScriptedReply reply) { queued_.push_back(std::move(reply)); }
    // Asked first for each request with a valid digest and body.
    void setFault(Fault fault) { fault_ = std::move(fault); }

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    void clearRequests() {
        recordsDropped_ += requests_.size();
        requests_.clear();
    }
    // Body bytes of streamed replies that went out to the client's socket.
    qint64 streamedBytesSent() const { return streamedBytesSent_; }

    // The digest check on its own, as the gateway runs it for one request.
    bool checkDigest(const RecordedRequest& request) const;
    // The command whose URL is `path` below the base path.
    std::optional<TransactionCommandType> commandForPath(const QString& path) const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void stream(QTcpSocket* socket, const ScriptedReply& reply);

    quint16 port_ = 0;
    bool tls_ = false;
    QString basePath_ = QStringLiteral("/qlrt/App/");
    QString loginId_;
    QString password_;
    QString merchantPassword_;
    Script script_;
    Fault fault_;
    std::map<TransactionCommandType, Script> commandScripts_;
    bool refuseBadBodies_ = false;
    std::deque<ScriptedReply> queued_;
    std::vector<RecordedRequest> requests_;
    // Records cleared so far: request number n is requests_[n - recordsDropped_].
    std::size_t recordsDropped_ = 0;
    qint64 streamedBytesSent_ = 0;
};

} // namespace zorv::sim
