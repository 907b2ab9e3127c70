/*
 * Serves a small set of update files over HTTP on the local machine and lets a caller bend single
 * replies. A request is read from the last segment of its path, recorded, and given the server's
 * own answer, which the fault hook or else the next queued reply can replace. The outcome is a
 * response, a closed connection, or an answer parked until answerHeld() is called. Listen before
 * asking for baseUrl() or writing the config, since both carry the port obtained there.
 */
#include "sim/tms/FakeTmsServer.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrl>

namespace zorv::sim {

bool FakeTmsServer::listenPlain() {
    // Port 0 lets the system pick a free port; listen() returns the port it got, or 0 on failure.
    port_ = listen(QHostAddress::LocalHost, 0);
    return port_ != 0;
}

bool FakeTmsServer::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    // Only HTTP/1.1 is offered, because answerHeld() writes its replies as HTTP/1.1 text straight
    // to the socket.
    config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    sslSetup(config);
    tls_ = true;
    return listenPlain();
}

QString FakeTmsServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2/qlrt/App/")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_);
}

std::vector<TmsFile> FakeTmsServer::sampleUpdate() {
    QByteArray application(5000, '\0');
    // A fixed pattern, 7, 38, 69 and so on, keeps the contents the same on each run and makes
    // misplaced sections show.
    for (int i = 0; i < application.size(); ++i)
        application[i] = char(i * 31 + 7);
    return {{QStringLiteral("APPLI.CAP"), QStringLiteral("0"), QStringLiteral("12"), application},
            {QStringLiteral("EMVPARAM.DAT"), QStringLiteral("1"), QStringLiteral("12"),
             QByteArray("EMV parameters of the demo reader\n")}};
}

bool FakeTmsServer::writeUpdateConfig(const QString& overlayFolder) const {
    const QUrl base(baseUrl());
    const QByteArray plist =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>scheme</key><string>%1</string>"
                       "<key>host</key><string>%2</string>"
                       "<key>port</key><string>%3</string>"
                       "<key>path</key><string>%4</string></dict></plist>\n")
            .arg(base.scheme(), base.host())
            .arg(base.port())
            .arg(base.path())
            .toUtf8();
    QFile file(QDir(overlayFolder).filePath(QStringLiteral("MP200UpdateConfig.plist")));
    // An existing file is replaced, but the folder must already be there.
    return file.open(QIODevice::WriteOnly) && file.write(plist) == plist.size();
}

QByteArray FakeTmsServer::fileList() const {
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>\n<code>0</code>\n"
                      "<app_num>" +
                      QByteArray::number(announcedFiles.value_or(int(files.size()))) +
                      "</app_num>\n";
    for (const auto& f : files)
        list += "<file><file_name>" + f.name.toUtf8() + "</file_name><version>" +
                f.version.toUtf8() + "</version></file>\n";
    return list + "</response>\n";
}

QByteArray FakeTmsServer::fileReply(int n) const {
    // The caller keeps n in range, as answer() does; at() throws otherwise.
    const TmsFile& f = files.at(size_t(n));
    QByteArray encoded = f.contents.toBase64();
    QByteArray lines;
    // The 5000-byte sample encodes to 6668 characters, so it takes 88 lines, the last of 56.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>\n<code>0</code>\n<version>" +
           f.version.toUtf8() + "</version>\n<type>" + f.type.toUtf8() + "</type>\n<file_name>" +
           f.name.toUtf8() + "</file_name>\n<format>0</format>\n<contents>" + lines +
           "</contents>\n</response>\n";
}

TmsReply FakeTmsServer::answer(const TmsRequest& request) const {
    bool ok = false;
    // A missing or non-numeric number leaves ok false, which "100" ignores and "2" and "3" answer
    // with E404.
    const int n = request.number.toInt(&ok);
    if (request.command == QLatin1String("100"))
        return TmsReply::xml(fileList());
    if (request.command == QLatin1String("2") && ok && n >= 0 && size_t(n) < files.size())
        return TmsReply::xml(fileReply(n));
    if (request.command == QLatin1String("3") && ok && n >= 0 && size_t(n) < files.size())
        return TmsReply::xml("<response><code>0</code></response>");
    return TmsReply::xml("<response><code>E404</code></response>", 404);
}

bool FakeTmsServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    TmsRequest recorded;
    recorded.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                     int(request.method())))
                          .toUpper();
    recorded.path = request.url().path();
    // "2,S1,0,12" asks for file 0 with version 12, while "100,S1,12" has no number and its third
    // part is the version. Parts left out read as empty.
    const QStringList parts = recorded.path.section(QLatin1Char('/'), -1).split(QLatin1Char(','));
    recorded.command = parts.value(0);
    recorded.serial = parts.value(1);
    recorded.number = recorded.command == QLatin1String("100") ? QString() : parts.value(2);
    recorded.version = recorded.command == QLatin1String("100") ? parts.value(2) : parts.value(3);
    requests_.push_back(recorded);

    TmsReply reply = answer(recorded);
    // The hook goes before the queue, so a reply it injects leaves the queued ones waiting for
    // later requests.
    if (std::optional<TmsReply> injected = fault ? fault(recorded) : std::nullopt) {
        reply = *injected;
    } else if (!queued_.empty()) {
        reply = queued_.front();
        queued_.pop_front();
    }
    if (reply.ending == TmsReply::Ending::Hold) {
        // What is parked is the server's own answer as of now, not the body of the Hold reply.
        held_.push_back({socket, answer(recorded)});
        return true;
    }
    if (reply.ending == TmsReply::Ending::Close) {
        socket->disconnectFromHost();
        return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
    return true;
}

void FakeTmsServer::answerHeld() {
    // Taking the list out first means a held request is answered at most once.
    for (const Held& h : std::exchange(held_, {})) {
        // The QPointer is null once the socket has been destroyed.
        if (!h.socket || h.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        h.socket->write("HTTP/1.1 " + QByteArray::number(h.reply.status) +
                        " OK\r\nContent-Type: " + h.reply.contentType + "\r\nContent-Length: " +
                        QByteArray::number(h.reply.body.size()) + "\r\n\r\n" + h.reply.body);
        h.socket->flush();
    }
}

void FakeTmsServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace zorv::sim
