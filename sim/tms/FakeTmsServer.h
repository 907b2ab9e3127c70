#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zorv::sim {

// One file of the update the server offers.
struct TmsFile {
    QString name;
    QString type = QStringLiteral("1"); // "0" CAP, "1" DATA, "2" MCI
    QString version;
    QByteArray contents;
};

// One request as the server read it from the last path segment.
struct TmsRequest {
    QByteArray method;
    QString path;
    QString command; // "100", "2", "3", or what stood there
    QString serial;
    QString number;
    QString version;
};

// A canned reply, used once instead of the server's own answer.
struct TmsReply {
    enum class Ending { Answer, Hold, Close };
    Ending ending = Ending::Answer;
    int status = 200;
    QByteArray contentType = "text/xml";
    QByteArray body;
    static TmsReply xml(const QByteArray& body, int status = 200) {
        return {Ending::Answer, status, "text/xml", body};
    }
};

// A terminal-management server on 127.0.0.1, plain or TLS. It answers the
// three commands from the update set below, or from queued replies first.
class FakeTmsServer : public QAbstractHttpServer {
public:
    explicit FakeTmsServer(QObject* parent = nullptr) : QAbstractHttpServer(parent) {}
    bool listenPlain();
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);
    quint16 port() const { return port_; }
    // Scheme, 127.0.0.1, port and "/qlrt/App/".
    QString baseUrl() const;
    // Names this server the way a host names its update server: an
    // MP200UpdateConfig.plist in `overlayFolder`. False when it cannot be written.
    bool writeUpdateConfig(const QString& overlayFolder) const;

    std::vector<TmsFile> files;
    // The number of files the list announces ("app_num"); none: files.size().
    // Every file held is served whatever the list announces.
    std::optional<int> announcedFiles;
    // What the demo and zorv-sim offer: an application and a data file.
    static std::vector<TmsFile> sampleUpdate();
    // The reply to "100": the file list, as the reader receives it.
    QByteArray fileList() const;
    // The reply to "2" for file n, contents in base64 on lines of 76.
    QByteArray fileReply(int n) const;

    void enqueue(TmsReply reply) { queued_.push_back(std::move(reply)); }
    // Asked first for each request: a reply in place of the server's own, or
    // none to let the request go on.
    std::function<std::optional<TmsReply>(const TmsRequest&)> fault;
    // Sends the server's own answer on every request held so far whose
    // connection is still open: an answer that comes late.
    void answerHeld();
    const std::vector<TmsRequest>& requests() const { return requests_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    TmsReply answer(const TmsRequest& request) const;

    quint16 port_ = 0;
    bool tls_ = false;
    std::deque<TmsReply> queued_;
    struct Held {
        QPointer<QTcpSocket> socket;
        TmsReply reply;
    };
    std::vector<Held> held_;
    std::vector<TmsRequest> requests_;
};

} // namespace zorv::sim
