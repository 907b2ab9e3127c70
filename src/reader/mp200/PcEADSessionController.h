#pragma once

#include "platform/accessory/Accessory.h"
#include "platform/accessory/AccessoryStream.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace zorv {

class AccessorySession;

// Posted after every read from the reader, with the session controller that
// read under "sender" (a PcEADSessionController*).
inline const QString EADSessionDataReceived = QStringLiteral("EADSessionDataReceived");
inline const QString EADSessionSenderKey = QStringLiteral("sender");

// One accessory session with the reader: queues outgoing bytes and writes them
// as the output stream has room; reads incoming bytes in pieces of at most 128
// bytes into a read buffer and announces each piece. Whoever handles the
// announcement takes the bytes with readBytesAvailable and readData.
class PcEADSessionController : public StreamDelegate {
public:
    static constexpr qint64 kReadPiece = 128;

    PcEADSessionController();
    ~PcEADSessionController() override;
    PcEADSessionController(const PcEADSessionController&) = delete;
    PcEADSessionController& operator=(const PcEADSessionController&) = delete;

    const AccessoryPtr& accessory() const { return _accessory; }
    void setupController(const AccessoryPtr& accessory, const QString& protocolString);
    // The reader in session came back from a reconnecting detach as
    // `accessory`: the open session goes on, as that accessory's.
    void adoptReturnedAccessory(const AccessoryPtr& accessory);
    // Opens the session and both streams; false (with a log line) when the
    // platform refuses. A session starts with empty buffers.
    bool openSession();
    // Closes both streams and drops the session with whatever it had queued or
    // received.
    void closeSession();
    bool isOpen() const { return _session != nullptr; }

    // Queues `bytes` for the open session. Without a session they are dropped:
    // bytes meant for a reader that went away must never reach the next one.
    void writeData(const QByteArray& bytes);
    qsizetype readBytesAvailable() const { return _readData ? _readData->size() : 0; }
    // The first `count` received bytes, taken out of the buffer; none when fewer
    // are buffered (then nothing is taken).
    std::optional<QByteArray> readData(qsizetype count);

    void stream(AccessoryStream& stream, StreamEvent event) override;

private:
    void flushWriteData();
    void readStreamData();

    AccessoryPtr _accessory;
    std::unique_ptr<AccessorySession> _session;
    QString _protocolString;
    std::optional<QByteArray> _writeData;
    std::optional<QByteArray> _readData;
};

} // namespace zorv

Q_DECLARE_METATYPE(zorv::PcEADSessionController*)
