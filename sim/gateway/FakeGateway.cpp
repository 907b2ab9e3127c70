/*
 * Runs an HTTP server on the loopback address that plays the payment gateway. handleRequest turns
 * a request into a RecordedRequest, checks its digest and body, stores the record, picks one
 * reply, and then sends it, streams it or ends the connection as the reply says. The command is
 * found from the base path and the digest from the account, so both are set before the first
 * request. baseUrl is complete only after a listen call has filled in the port.
 */
#include "sim/gateway/FakeGateway.h"

#include "gateway/PcHttpConfig.h"
#include "model/StringExtension.h"
#include "platform/foundation/Bundle.h"
#include "sim/gateway/CommandKeyList.h"
#include "sim/gateway/CommandReplies.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>
#include <sys/socket.h>

namespace zorv::sim {

QList<QByteArray> RecordedRequest::headerValues(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            values.append(v);
    return values;
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    const auto values = headerValues(name);
    return values.isEmpty() ? std::nullopt : std::optional<QByteArray>(values.first());
}

bool RecordedRequest::isMultipart() const {
    return header("Content-Type").value_or(QByteArray()).startsWith("multipart/form-data");
}

// Walks from delimiter to delimiter and returns the content of the first part whose headers hold
// the quoted name. A part counts only if another delimiter follows it, so a body cut off inside
// the part gives none.
std::optional<QByteArray> RecordedRequest::part(const QByteArray& name) const {
    if (!isMultipart())
        return std::nullopt;
    const QByteArray contentType = header("Content-Type").value_or(QByteArray());
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // The line break before a boundary belongs to the delimiter, so it is not taken as content.
    // The 9 is the length of "boundary=".
    const QByteArray delimiter = "\r\n--" + contentType.mid(at + 9);
    const QByteArray wanted = "name=\"" + name + "\"";
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        const qsizetype headersAt = body.indexOf("\r\n", start + delimiter.size());
        const qsizetype contentAt = body.indexOf("\r\n\r\n", start + delimiter.size());
        const qsizetype next = body.indexOf(delimiter, start + delimiter.size());
        if (headersAt < 0 || contentAt < 0 || next < 0)
            return std::nullopt;
        const QByteArray headers = body.mid(headersAt, contentAt - headersAt);
        // The blank line takes 4 bytes: with contentAt at 100 and next at 150, the content is the
        // 46 bytes from 104 on.
        if (headers.contains(wanted))
            return body.mid(contentAt + 4, next - contentAt - 4);
        start = next;
    }
    return std::nullopt;
}

// Text that does not parse or holds an array gives an empty object, and so does a multipart body
// without "jsonData".
QJsonObject RecordedRequest::json() const {
    if (isMultipart())
        return QJsonDocument::fromJson(part("jsonData").value_or(QByteArray())).object();
    return QJsonDocument::fromJson(body).object();
}

ScriptedReply ScriptedReply::json(const QJsonObject& object, int status) {
    ScriptedReply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

ScriptedReply ScriptedReply::held() {
    return endWith(Ending::Hold);
}

// The body keeps its default, so CloseAfterHeader announces that text's 20 bytes unless the caller
// sets another body.
ScriptedReply ScriptedReply::endWith(Ending how) {
    ScriptedReply r;
    r.ending = how;
    return r;
}

ScriptedReply ScriptedReply::redirect(int status, const QString& location) {
    ScriptedReply r;
    r.status = status;
    r.headers.append({"Location", location.toUtf8()});
    return r;
}

ScriptedReply ScriptedReply::streamed(qint64 size, bool declareLength) {
    ScriptedReply r;
    r.streamedSize = size;
    r.declareLength = declareLength;
    return r;
}

FakeGateway::FakeGateway(QObject* parent) : QAbstractHttpServer(parent) {}

bool FakeGateway::listenPlain() {
    port_ = listen(QHostAddress::LocalHost, 0);
    return port_ != 0;
}

bool FakeGateway::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setProtocol(QSsl::SecureProtocols);
    // HTTP/1.1 is the only protocol offered, because stream and the CloseAfterHeader ending write
    // HTTP/1.1 text straight to the socket.
    config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    // Has to come before listening, since the next listen call is what takes up the TLS setup.
    sslSetup(config);
    tls_ = true;
    return listenPlain();
}

QString FakeGateway::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_)
        .arg(basePath_);
}

// Writes the file, sets the folder as the bundle's overlay for the one reload, then puts the
// earlier overlay back. The folder must exist, and the URL must name its port, as QUrl gives -1
// for a missing one.
bool FakeGateway::pointLibraryAt(const QString& baseUrl, const QString& overlayFolder,
                                 const QString& extraConfig) {
    const QUrl base(baseUrl);
    // The path and extraConfig go in last and in one call, so a percent sign with a digit in
    // either is not taken for a place marker.
    const QByteArray plist =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>scheme</key><string>%1</string>"
                       "<key>host</key><string>%2</string>"
                       "<key>port</key><string>%3</string>"
                       "<key>path</key><string>%4</string>%5</dict></plist>\n")
            .arg(base.scheme(), base.host())
            .arg(base.port())
            .arg(base.path(), extraConfig)
            .toUtf8();
    QFile file(QDir(overlayFolder).filePath(QStringLiteral("HttpConfig.plist")));
    if (!file.open(QIODevice::WriteOnly) || file.write(plist) != plist.size())
        return false;
    // Closing flushes the buffered text, so the reload finds the whole file.
    file.close();
    Bundle& bundle = Bundle::current();
    const QString before = bundle.overlayFolder();
    bundle.setOverlayFolder(overlayFolder);
    PcHttpConfig::reloadFromBundle();
    bundle.setOverlayFolder(before);
    return true;
}

void FakeGateway::setAccount(const QString& loginId, const QString& password,
                             const QString& merchantPassword) {
    loginId_ = loginId;
    password_ = password;
    merchantPassword_ = merchantPassword;
}

std::optional<TransactionCommandType> FakeGateway::commandForPath(const QString& path) const {
    if (!path.startsWith(basePath_))
        return std::nullopt;
    const QString commandPath = path.mid(basePath_.size());
    for (TransactionCommandType c : TransactionCommandTypes::all())
        if (TransactionCommandTypes::urlPath(c) == commandPath)
            return c;
    return std::nullopt;
}

// The header value is four fields with one space between them: vendor id, login id, digest and
// time stamp. The digest is computed again from these, the password and the path's command, using
// SHA-256 and ";" for the merchant header, SHA-1 and "|" for the other.
bool FakeGateway::checkDigest(const RecordedRequest& request) const {
    const auto hmac = request.headerValues("content-hmac");
    const auto mhmac = request.headerValues("content-mhmac");
    // Exactly one header of the two kinds may be present: none, both or a repeated one gives a sum
    // other than 1.
    if (hmac.size() + mhmac.size() != 1)
        return false;
    const bool merchant = !mhmac.isEmpty();
    const QStringList fields =
        QString::fromUtf8(merchant ? mhmac.first() : hmac.first()).split(QLatin1Char(' '));
    if (fields.size() != 4)
        return false;
    const QString& vendor = fields[0];
    const QString& timeStamp = fields[3];
    static const QRegularExpression vendorForm(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    static const QRegularExpression stampForm(QStringLiteral("^\\d{17}$"));
    if (!vendorForm.match(vendor).hasMatch() || !stampForm.match(timeStamp).hasMatch() ||
        fields[1] != loginId_)
        return false;

    // The command's raw value is part of the hashed text, so a path that names no command cannot
    // pass.
    const std::optional<TransactionCommandType> command = commandForPath(request.path);
    if (!command)
        return false;

    const QStringList input = {vendor, loginId_, merchant ? merchantPassword_ : password_,
                               TransactionCommandTypes::rawValue(*command), timeStamp};
    const QString expected = merchant ? StringExtension::sha256(input.join(QLatin1Char(';')))
                                      : StringExtension::sha1(input.join(QLatin1Char('|')));
    return fields[2] == expected;
}

// Returns true on every path, held and closed connections included, so the server does not go on
// to missingHandler.
bool FakeGateway::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    RecordedRequest recorded;
    recorded.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                     int(request.method())))
                          .toUpper();
    recorded.path = request.url().path();
    recorded.headers = request.headers();
    recorded.body = request.body();
    recorded.command = commandForPath(recorded.path);
    recorded.digestValid = checkDigest(recorded);
    if (recorded.command)
        recorded.bodyProblems =
            checkBody(*recorded.command, recorded.json(), recorded.isMultipart());
    // A fault or a script may wait for later requests before it answers this
    // one: the reply is booked by this request's own number, not on the
    // newest record.
    const std::size_t number = recordsDropped_ + requests_.size();
    // The list gets a copy, while scripts are handed the local record, which stays valid if the
    // list grows or is cleared while they run.
    requests_.push_back(recorded);

    ScriptedReply reply;
    std::optional<ScriptedReply> fault;
    const auto commandScript =
        recorded.command ? commandScripts_.find(*recorded.command) : commandScripts_.end();
    // The checks come before the fault, the queue and the scripts, so a refused request uses up no
    // queued reply.
    if (!recorded.digestValid) {
        reply = ScriptedReply::json({{QStringLiteral("status"), QStringLiteral("failure")},
                                     {QStringLiteral("resultCode"), QStringLiteral("901")}},
                                    401);
    } else if (refuseBadBodies_ && !recorded.bodyProblems.isEmpty()) {
        reply = ScriptedReply::json(
            {{QStringLiteral("status"), QStringLiteral("failure")},
             {QStringLiteral("resultCode"), QStringLiteral("902")},
             {QStringLiteral("message"), recorded.bodyProblems.join(QStringLiteral("; "))}},
            400);
    } else if (fault_ && (fault = fault_(recorded))) {
        reply = *fault;
    } else if (!queued_.empty()) {
        reply = queued_.front();
        queued_.pop_front();
    } else if (commandScript != commandScripts_.end() && commandScript->second) {
        reply = commandScript->second(recorded);
    } else if (script_) {
        reply = script_(recorded);
    } else if (recorded.command) {
        reply = ScriptedReply::json(defaultReply(*recorded.command, recorded.json()));
    }
    // Endings other than Answer return before the reply is booked, so their records keep status 0.
    switch (reply.ending) {
    case ScriptedReply::Ending::Answer:
        break;
    case ScriptedReply::Ending::Hold:
        return true;
    case ScriptedReply::Ending::Close:
        socket->disconnectFromHost();
        return true;
    case ScriptedReply::Ending::CloseAfterHeader:
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) +
                      " OK\r\nContent-Type: " + reply.contentType +
                      "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n");
        socket->disconnectFromHost();
        return true;
    case ScriptedReply::Ending::Reset: {
        // With a linger time of zero, closing sends a reset instead of a FIN.
        const linger abortive{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                     sizeof abortive);
        // Must follow the option above, as abort closes the descriptor the option is set on.
        socket->abort();
        return true;
    }
    }
    // Records cleared while the reply was held take no reply of a request
    // made before them.
    if (number >= recordsDropped_) {
        // With 3 records dropped and 2 kept, a new request gets number 5 and sits at index 5 - 3 =
        // 2. Clearing the list before its reply makes recordsDropped_ 6, and the reply is not
        // booked.
        RecordedRequest& own = requests_[number - recordsDropped_];
        own.replyStatus = reply.status;
        own.replyBody = reply.body;
    }
    if (reply.streamedSize > 0) {
        stream(socket, reply);
        return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
    return true;
}

void FakeGateway::stream(QTcpSocket* socket, const ScriptedReply& reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                      " Streamed\r\nContent-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += reply.declareLength
                ? "Content-Length: " + QByteArray::number(reply.streamedSize) + "\r\n\r\n"
                : QByteArray("Connection: close\r\n\r\n");
    socket->write(head);

    // A JSON object padded to the size, made a few chunks ahead of what the
    // socket has sent, so the fake never holds the whole body.
    static const QByteArray prefix = R"({"status":"success","pad":")";
    static const QByteArray suffix = R"("})";
    static constexpr qint64 chunk = 64 * 1024;
    const qint64 size = std::max<qint64>(reply.streamedSize, prefix.size() + suffix.size());
    // Shared, because the signal handler holds its own copy of feed and both must advance the same
    // position.
    auto position = std::make_shared<qint64>(0);
    const bool closeAtEnd = !reply.declareLength;
    auto feed = [socket, position, size, closeAtEnd] {
        // Stops once 256 KiB or more wait in the socket; the bytesWritten signal resumes it. The
        // last piece is cut to fit: a size of 100000 goes out as 65536 and 34464 bytes.
        while (*position < size && socket->bytesToWrite() < 4 * chunk) {
            const qint64 from = *position;
            QByteArray piece(std::min(chunk, size - from), 'x');
            const qint64 suffixAt = size - suffix.size();
            for (qint64 i = from; i < from + piece.size(); ++i) {
                // Offsets count from the start of the body, so the prefix and suffix land right
                // even when split between two pieces. For a size of 40, bytes 0 to 26 are prefix,
                // 27 to 37 padding and 38 to 39 suffix.
                if (i < prefix.size())
                    piece[i - from] = prefix[i];
                else if (i >= suffixAt)
                    piece[i - from] = suffix[i - suffixAt];
            }
            *position += piece.size();
            socket->write(piece);
        }
        // Bytes still waiting go out first, as disconnectFromHost closes only after they are
        // written.
        if (*position == size && closeAtEnd)
            socket->disconnectFromHost();
    };
    const qint64 headSize = head.size();
    auto counted = std::make_shared<qint64>(0);
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, feed, counted, headSize](qint64 n) {
        // The status line and headers go first; only body bytes are counted.
        const qint64 before = *counted;
        *counted += n;
        // Adds only the part past the head: with a head of 100 bytes, going from 60 to 150 adds
        // 150 - 100 = 50.
        streamedBytesSent_ += std::max<qint64>(*counted, headSize) - std::max(before, headSize);
        feed();
    });
    feed();
}

// Gives a bare 404. A path of no command does not end here: handleRequest answers it with 401,
// since its digest cannot pass.
void FakeGateway::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace zorv::sim
