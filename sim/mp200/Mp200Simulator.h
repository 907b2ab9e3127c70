#pragma once

#include "sim/mp200/Mp200SimMessage.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace zorv {
class MemoryLink;
}

namespace zorv::sim {

struct Mp200SimConfig {
    QString appName = QStringLiteral("MP200Sim");
    QString appVersion = QStringLiteral("11");
    QString serialNumber = QStringLiteral("SIM0000123");
    // The accessory protocol the reader announces.
    QString protocolString = QStringLiteral("com.zorv.mp200");
    Mp200SimScript script;
    // False: the reader never answers MP200DataRequest, so the host knows it
    // is there but not which version it runs.
    bool answersDataRequest = true;
    // The reader lets this many MP200DataRequests go by unanswered before it
    // answers one, as a reader still starting up when first asked does.
    int dataRequestsIgnored = 0;

    // Reader applications from this version on speak JSON; older ones the
    // legacy ";" form. A test may pin the form apart from the version, since the
    // library follows the form of the answer, not the version it reports.
    static constexpr int kFirstJsonVersion = 6;
    enum class MessageForm { ByVersion, Json, Legacy };
    MessageForm messageForm = MessageForm::ByVersion;
    bool answersInJson() const {
        if (messageForm != MessageForm::ByVersion)
            return messageForm == MessageForm::Json;
        return appVersion.toInt() >= kFirstJsonVersion;
    }

    // How the reader behaves in its update mode.
    struct Update {
        // Not empty: once it has sent "AppBTUpdateEnd" the reader restarts: it
        // drops the host and reports this version from then on.
        QString versionAfterUpdate;
        // Instead of acknowledging section `section` of the file `fileName`,
        // the reader answers "Error" with `errorCode` and `triggerCode`, on
        // the next `errorTimes` deliveries of that section.
        QString errorFileName;
        qint64 errorSection = 0;
        int errorTimes = 0;
        QString errorCode = QStringLiteral("AppUpdateError");
        QString errorTriggerCode;
        // Each "ReceivedFile" goes out this many times more.
        int repeatReceivedFile = 0;
    };
    Update update;

    // Keys "appName", "appVersion", "serialNumber", "messageForm" ("json" or
    // "legacy"; absent: by version), "script" (see Mp200SimScript), "update"
    // (the Update fields by name).
    static Mp200SimConfig fromVariantMap(const QVariantMap& map);
};

// A simulated MP200: frames in DLE STX/ETX, reads both message forms, answers
// MP200DataRequest with its facts, takes files in SendFile sections and
// answers each with ReceivedFile, and otherwise replies as its script says.
// It serves one host at a time, on a local socket or on an in-memory link.
class Mp200Simulator : public QObject {
    Q_OBJECT
public:
    explicit Mp200Simulator(Mp200SimConfig config = {}, QObject* parent = nullptr);
    ~Mp200Simulator() override;

    bool listen(const QString& socketName);
    // The path of the local socket it listens on; empty when not listening.
    QString socketPath() const;
    // Names this reader the way a host names its accessories: an
    // AccessoryEndpoints.plist in `overlayFolder` with the local socket it
    // listens on. False when it is not listening or the file cannot be written.
    bool writeEndpointFile(const QString& overlayFolder) const;
    void attach(const std::shared_ptr<MemoryLink>& link);

    Mp200SimConfig& config() { return config_; }

    // Sends a message in the form the reader speaks: `object` holds
    // ConnectionKind and the fields by their JSON keys.
    void sendMessage(const QJsonObject& object);
    // Bytes as they are, framed or not.
    void sendRaw(const QByteArray& bytes);
    // Later writes go out in pieces of at most `bytes`, one per event-loop turn
    // (0: whole).
    void setSplitWrites(int bytes) { split_ = bytes; }
    // Pulls the cable.
    void disconnectHost();
    bool hostConnected() const;
    // True once the host has read every byte the reader wrote: none waits in
    // the reader's outbox, in its socket or in the connection between. On an
    // in-memory link only the outbox is known.
    bool hostHasReadAll() const;

    const QList<Mp200SimMessage>& received() const { return received_; }
    QStringList receivedKinds() const;
    void clearReceived() { received_.clear(); }
    // Files put together from SendFile sections, by file name.
    const QMap<QString, QByteArray>& files() const { return files_; }

    static QByteArray frame(const QByteArray& payload);
    // The legacy text of a message: the kind, then its fields in this reader's
    // positions.
    static QByteArray legacyText(const QJsonObject& object);

signals:
    void messageReceived(const zorv::sim::Mp200SimMessage& message);
    void hostConnectedChanged(bool connected);

private:
    void bytesFromHost(const QByteArray& bytes);
    void handle(const Mp200SimMessage& message);
    void finishSection();
    void restartAfterUpdate();
    void write(const QByteArray& bytes);
    void writeNextPiece();
    void resetReceiving();

    Mp200SimConfig config_;
    QLocalServer* server_ = nullptr;
    QPointer<QLocalSocket> socket_;
    std::shared_ptr<MemoryLink> link_;
    QByteArray inbox_;
    QList<Mp200SimMessage> received_;
    int dataRequests_ = 0;
    QMap<QString, QByteArray> files_;
    int split_ = 0;
    QByteArray outbox_;
    bool pieceScheduled_ = false;

    // The file section being read: its header and the raw bytes still due.
    struct Section {
        QString status;
        QString fileName;
        qint64 number = 0;
        qint64 remaining = 0;
        QByteArray bytes;
    };
    std::optional<Section> section_;
    QStringList fileOrder_;
};

} // namespace zorv::sim
