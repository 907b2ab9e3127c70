/*
 * Simulates the reader end of an accessory connection, over a local socket or an in-memory link.
 * Both feed bytesFromHost(), which switches between cutting out framed messages and counting off
 * the raw file bytes a SendFile message announces. handle() answers from the configuration and its
 * script, and finishSection() stores and acknowledges file parts. Replies pass through outbox_,
 * which can be sent in small pieces by timer to test the host's reassembly. The class has no
 * locking and relies on the event loop of its own thread.
 */
#include "sim/mp200/Mp200Simulator.h"

#include "platform/accessory/MemoryLink.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/ioctl.h>
#if __has_include(<linux/sockios.h>)
#include <linux/sockios.h>
#endif

namespace zorv::sim {

namespace {
const QByteArray kStx("\x10\x02", 2);
const QByteArray kEtx("\x10\x03", 2);
const QString kKind = QStringLiteral("ConnectionKind");

// The reader's legacy layouts: which JSON keys travel at which position after
// the kind. Kinds not listed travel as the bare kind.
const QHash<QString, QStringList>& legacyLayouts() {
    static const QHash<QString, QStringList> layouts{
        {"Error", {"ErrorCode", "ErrorTriggerCode"}},
        {"MSRCardInfo", {"DeviceSN", "CardInfo", "KSN"}},
        {"EMVCardInfo", {"DeviceSN", "CardInfo", "KSN", "AOSA", "PINBlock"}},
        {"EMVAdviceRequest", {"DeviceSN", "CardInfo", "KSN", "AOSA", "PINBlock", "SignFlag"}},
        {"EMVContactless",
         {"DeviceSN", "CardInfo", "KSN", "TxnOnline", "AOSA", "PINBlock", "SignFlag"}},
        {"ContactlessAOSA", {"AOSA"}},
        {"MP200Data", {"CardReaderAppName", "CardReaderAppVersion"}},
    };
    return layouts;
}

// Anything that does not parse as a JSON object is read as legacy text: "A;b;c" becomes kind A
// with fields b and c. Splitting yields at least one element even for an empty payload, so taking
// the first is always valid.
Mp200SimMessage parsePayload(const QByteArray& payload) {
    Mp200SimMessage m;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        m.json = true;
        m.fields = doc.object();
        m.kind = m.fields.value(kKind).toString();
        return m;
    }
    m.legacyFields = QString::fromUtf8(payload).split(u';');
    m.kind = m.legacyFields.takeFirst();
    return m;
}
} // namespace

Mp200SimConfig Mp200SimConfig::fromVariantMap(const QVariantMap& map) {
    Mp200SimConfig c;
    c.appName = map.value(QStringLiteral("appName"), c.appName).toString();
    c.appVersion = map.value(QStringLiteral("appVersion"), c.appVersion).toString();
    c.serialNumber = map.value(QStringLiteral("serialNumber"), c.serialNumber).toString();
    // An unknown or absent form leaves the default in place.
    const QString form = map.value(QStringLiteral("messageForm")).toString();
    if (form == u"json")
        c.messageForm = Mp200SimConfig::MessageForm::Json;
    else if (form == u"legacy")
        c.messageForm = Mp200SimConfig::MessageForm::Legacy;
    c.script = Mp200SimScript::fromJson(
        QJsonObject::fromVariantMap(map.value(QStringLiteral("script")).toMap()));
    const QVariantMap u = map.value(QStringLiteral("update")).toMap();
    c.update.versionAfterUpdate = u.value(QStringLiteral("versionAfterUpdate")).toString();
    c.update.errorFileName = u.value(QStringLiteral("errorFileName")).toString();
    c.update.errorSection = u.value(QStringLiteral("errorSection")).toLongLong();
    c.update.errorTimes = u.value(QStringLiteral("errorTimes")).toInt();
    // Passes the present value as the fallback, so a missing key keeps the default error code.
    c.update.errorCode = u.value(QStringLiteral("errorCode"), c.update.errorCode).toString();
    c.update.errorTriggerCode = u.value(QStringLiteral("errorTriggerCode")).toString();
    c.update.repeatReceivedFile = u.value(QStringLiteral("repeatReceivedFile")).toInt();
    return c;
}

Mp200Simulator::Mp200Simulator(Mp200SimConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {}

// The link is shared and may outlive this object, so its signals are cut first.
Mp200Simulator::~Mp200Simulator() {
    if (link_)
        link_->disconnect(this);
}

bool Mp200Simulator::listen(const QString& socketName) {
    if (!server_) {
        server_ = new QLocalServer(this);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = server_->nextPendingConnection()) {
                // A second host is dropped at once, and the one connected is not disturbed.
                if (socket_) { // one host at a time
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                socket_ = s;
                // A partial frame or file section left by the previous host must not run into the
                // new one's bytes.
                resetReceiving();
                connect(s, &QLocalSocket::readyRead, this,
                        [this, s] { bytesFromHost(s->readAll()); });
                connect(s, &QLocalSocket::disconnected, this, [this, s] {
                    if (socket_ == s)
                        socket_.clear();
                    s->deleteLater();
                    resetReceiving();
                    emit hostConnectedChanged(false);
                });
                emit hostConnectedChanged(true);
            }
        });
    }
    // On Unix a socket file left by a process that crashed would make listen() fail.
    QLocalServer::removeServer(socketName);
    return server_->listen(socketName);
}

QString Mp200Simulator::socketPath() const {
    return server_ && server_->isListening() ? server_->fullServerName() : QString();
}

// Needs a successful listen() first, as the file carries the socket's address; without one it
// writes nothing and returns false. The values are escaped because they end up inside XML.
bool Mp200Simulator::writeEndpointFile(const QString& overlayFolder) const {
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    const auto text = [](const QString& value) {
        return QStringLiteral("<string>%1</string>").arg(value.toHtmlEscaped());
    };
    const QByteArray plist =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>"
            "<key>kind</key><string>localSocket</string>"
            "<key>address</key>%1<key>name</key><string>MP200</string>"
            "<key>protocolStrings</key><array>%2</array>"
            "<key>serialNumber</key>%3</dict></array></plist>\n")
            .arg(text(path), text(config_.protocolString), text(config_.serialNumber))
            .toUtf8();
    QFile file(QDir(overlayFolder).filePath(QStringLiteral("AccessoryEndpoints.plist")));
    return file.open(QIODevice::WriteOnly) && file.write(plist) == plist.size();
}

void Mp200Simulator::attach(const std::shared_ptr<MemoryLink>& link) {
    link_ = link;
    connect(link.get(), &MemoryLink::deviceReceived, this, &Mp200Simulator::bytesFromHost);
    connect(link.get(), &MemoryLink::hostOpened, this, [this] {
        resetReceiving();
        emit hostConnectedChanged(true);
    });
}

bool Mp200Simulator::hostConnected() const {
    if (socket_)
        return socket_->state() == QLocalSocket::ConnectedState;
    return link_ && link_->hostConnected();
}

// Follows the bytes through each place they can wait: the outbox and its timer, Qt's write buffer,
// then the system's socket buffer. Without a connected socket just the first of these is checked.
bool Mp200Simulator::hostHasReadAll() const {
    if (!outbox_.isEmpty() || pieceScheduled_)
        return false;
    if (!socket_ || socket_->state() != QLocalSocket::ConnectedState)
        return true;
    if (socket_->bytesToWrite() > 0)
        return false;
#ifdef SIOCOUTQ
    // On a local socket the bytes sent stay charged to the sender until the
    // peer has read them.
    int unread = 0;
    // A failed query counts as not yet read, so a caller keeps waiting rather than going on too
    // early.
    if (ioctl(int(socket_->socketDescriptor()), SIOCOUTQ, &unread) != 0)
        return false;
    return unread == 0;
#else
    return true;
#endif
}

QStringList Mp200Simulator::receivedKinds() const {
    QStringList kinds;
    for (const auto& m : received_)
        kinds.append(m.kind);
    return kinds;
}

QByteArray Mp200Simulator::frame(const QByteArray& payload) {
    return kStx + payload + kEtx;
}

// Fields are found by position, so a missing key still leaves its separator: an Error with no
// ErrorCode and trigger T2 becomes "Error;;T2". Values that are not strings come out empty.
QByteArray Mp200Simulator::legacyText(const QJsonObject& object) {
    QString text = object.value(kKind).toString();
    // The key list is looked up once, before the loop starts to append to text, which until then
    // holds just the kind.
    for (const QString& key : legacyLayouts().value(text))
        text += u';' + object.value(key).toString();
    return text.toUtf8();
}

void Mp200Simulator::sendMessage(const QJsonObject& object) {
    const QByteArray payload = config_.answersInJson()
                                   ? QJsonDocument(object).toJson(QJsonDocument::Compact)
                                   : legacyText(object);
    write(frame(payload));
}

void Mp200Simulator::sendRaw(const QByteArray& bytes) {
    // Goes through the same outbox as framed messages, so it keeps its place among them and is
    // split like them.
    write(bytes);
}

// Queued output is discarded, not flushed. An aborted socket reports the change through its
// disconnected handler in listen(), whereas the link path has to emit the signal here.
void Mp200Simulator::disconnectHost() {
    resetReceiving();
    if (socket_)
        socket_->abort();
    if (link_) {
        link_->hangUp();
        emit hostConnectedChanged(false);
    }
}

// Clears what belongs to one connection. The message log, stored files, file order and data
// request count are left alone, so they carry over a reconnect. A piece timer still running finds
// the outbox empty and does nothing.
void Mp200Simulator::resetReceiving() {
    inbox_.clear();
    outbox_.clear();
    section_.reset();
}

void Mp200Simulator::write(const QByteArray& bytes) {
    outbox_.append(bytes);
    writeNextPiece();
}

// Sends one piece and sets a timer for the next. With split_ at 4, 10 bytes leave as 4, 4 and 2,
// about 2 ms apart. While the timer runs, new writes just join the outbox, which keeps the bytes
// in order.
void Mp200Simulator::writeNextPiece() {
    if (outbox_.isEmpty() || pieceScheduled_)
        return;
    const qsizetype n = split_ > 0 ? std::min<qsizetype>(split_, outbox_.size()) : outbox_.size();
    const QByteArray piece = outbox_.left(n);
    outbox_.remove(0, n);
    if (socket_) {
        socket_->write(piece);
        socket_->flush();
    } else if (link_) {
        link_->deviceWrite(piece);
    }
    if (!outbox_.isEmpty()) {
        // The next piece waits for a later turn, so the host reads them apart.
        pieceScheduled_ = true;
        QTimer::singleShot(2, this, [this] {
            pieceScheduled_ = false;
            writeNextPiece();
        });
    }
}

// Accepts input cut at any point: whatever is incomplete stays in inbox_ or section_ until the
// next call.
void Mp200Simulator::bytesFromHost(const QByteArray& bytes) {
    inbox_.append(bytes);
    for (;;) {
        // File bytes are counted, not searched, because they can contain the frame marks
        // themselves.
        if (section_ && section_->remaining > 0) {
            const qsizetype n = std::min<qsizetype>(section_->remaining, inbox_.size());
            if (n == 0)
                return;
            section_->bytes.append(inbox_.left(n));
            section_->remaining -= n;
            inbox_.remove(0, n);
            if (section_->remaining == 0)
                finishSection();
            continue;
        }
        const qsizetype start = inbox_.indexOf(kStx);
        if (start < 0) {
            // Keep a trailing DLE: it may begin the next frame.
            inbox_ = inbox_.endsWith('\x10') ? QByteArray("\x10", 1) : QByteArray();
            return;
        }
        inbox_.remove(0, start);
        // Searched from behind the start mark. For 10 02 41 10 03 the end is found at 3, the
        // payload is the single byte 41, and 5 bytes are removed.
        const qsizetype end = inbox_.indexOf(kEtx, 2);
        if (end < 0)
            return;
        const Mp200SimMessage message = parsePayload(inbox_.mid(2, end - 2));
        // Removed before the signal goes out: a slot that calls disconnectHost() empties the
        // inbox, and a later removal would then cut into the wrong bytes.
        inbox_.remove(0, end + 2);
        received_.append(message);
        emit messageReceived(message);
        handle(message);
    }
}

// Data requests and file parts are handled here in code, ahead of the script, so script entries
// for those two kinds have no effect. A kind the script does not list gets no answer.
void Mp200Simulator::handle(const Mp200SimMessage& m) {
    if (m.kind == u"MP200DataRequest") {
        // With 2 requests to ignore, the third is the first one answered. The count does not move
        // while answering is switched off.
        if (config_.answersDataRequest && ++dataRequests_ > config_.dataRequestsIgnored)
            sendMessage({{kKind, "MP200Data"},
                         {"CardReaderAppName", config_.appName},
                         {"CardReaderAppVersion", config_.appVersion},
                         {"DeviceSN", config_.serialNumber}});
        return;
    }
    if (m.kind == u"SendFile") {
        Section s;
        s.status = m.field(QStringLiteral("Status"));
        s.fileName = m.field(QStringLiteral("FileName"));
        s.number = m.fields.value(QStringLiteral("ProcessingSplitDataNo")).toInteger();
        // A negative size is taken as zero.
        s.remaining =
            std::max<qint64>(0, m.fields.value(QStringLiteral("SplitDataSize")).toInteger());
        section_ = s;
        // The receive loop finishes a section after taking its last byte, so one with no bytes has
        // to be finished here.
        if (s.remaining == 0)
            finishSection();
        return;
    }
    bool ended = false;
    for (const QJsonObject& reply : config_.script.replies.value(m.kind)) {
        sendMessage(reply);
        ended = ended || reply.value(kKind).toString() == u"AppBTUpdateEnd";
    }
    if (ended && !config_.update.versionAfterUpdate.isEmpty())
        restartAfterUpdate();
}

void Mp200Simulator::restartAfterUpdate() {
    // Changed at once, so the next data request already reports the new version.
    config_.appVersion = config_.update.versionAfterUpdate;
    // The host reads the end before the link goes.
    QTimer::singleShot(0, this, [this] {
        // If split output is still queued, the hang-up waits another 5 ms, since disconnectHost()
        // discards the outbox.
        if (outbox_.isEmpty())
            disconnectHost();
        else
            QTimer::singleShot(5, this, [this] { disconnectHost(); });
    });
}

void Mp200Simulator::finishSection() {
    // Takes the section out and clears it in one step, which returns the receive loop to looking
    // for frames.
    const Section s = *std::exchange(section_, std::nullopt);
    // The place in this list, plus one, is the file number in the acknowledgement: the second name
    // seen is file 2, and later sections of it keep that number. A section refused below still
    // claims its place.
    if (!fileOrder_.contains(s.fileName))
        fileOrder_.append(s.fileName);
    // A reference, because the countdown has to last from one attempt to the next. With errorTimes
    // at 2 the chosen section is refused twice without being stored, and accepted on the third
    // try.
    Mp200SimConfig::Update& u = config_.update;
    if (s.fileName == u.errorFileName && s.number == u.errorSection && u.errorTimes > 0) {
        --u.errorTimes;
        sendMessage({{kKind, "Error"},
                     {"ErrorCode", u.errorCode},
                     {"ErrorTriggerCode", u.errorTriggerCode}});
        return;
    }
    // Section 1 starts the file afresh, so sending a file again replaces it; higher numbers are
    // appended in the order they arrive.
    if (s.number <= 1)
        files_[s.fileName] = s.bytes;
    else
        files_[s.fileName].append(s.bytes);
    const QJsonObject ack{{kKind, "ReceivedFile"},
                          {"Status", s.status},
                          {"ProcessingFileNo", fileOrder_.indexOf(s.fileName) + 1},
                          {"ProcessingSplitDataNo", s.number}};
    // The setting counts the extra copies: 0 sends one acknowledgement, 2 sends three.
    for (int i = 0; i <= u.repeatReceivedFile; ++i)
        sendMessage(ack);
}

} // namespace zorv::sim
