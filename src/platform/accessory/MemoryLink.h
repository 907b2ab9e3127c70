#pragma once

#include "platform/accessory/AccessoryChannel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

namespace zorv {

class MemoryHostChannel;

// An in-memory accessory wire between the library (the host end, opened by an
// accessory session) and a simulated device (the device end). Tests shape the
// traffic: bytes toward the host can arrive in small pieces and late, and host
// writes can be made to take fewer bytes than offered, or none.
class MemoryLink : public QObject, public std::enable_shared_from_this<MemoryLink> {
    Q_OBJECT
public:
    // The link of that name, made on first use; endpoints of kind "memory" name it.
    static std::shared_ptr<MemoryLink> named(const QString& name);

    // Bytes toward the host arrive in pieces of at most `bytes` (0: as written).
    void setDeliveryChunk(int bytes) { chunk_ = bytes; }
    // Each piece toward the host waits `ms` milliseconds.
    void setDeliveryDelayMs(int ms) { delayMs_ = ms; }
    // The most a single host write takes (-1: all of it; 0: nothing, while the
    // stream still reports space). Changing it announces space to the host.
    void setHostWriteLimit(qint64 bytes);

    // Device end.
    void deviceWrite(const QByteArray& bytes);
    // Ends the host's channel as a pulled cable would; bytes not yet delivered
    // to the host are lost.
    void hangUp();
    bool hostConnected() const { return !host_.isNull(); }

    // Host end, for the accessory session.
    std::unique_ptr<AccessoryChannel> openHostChannel();

signals:
    void deviceReceived(const QByteArray& bytes);
    void hostOpened();

private:
    friend class MemoryHostChannel;
    void scheduleDelivery();
    void deliverPiece();
    void hostWrote(const QByteArray& bytes);
    void hostClosed(MemoryHostChannel* channel);

    QPointer<MemoryHostChannel> host_;
    QByteArray toHost_;
    bool deliveryScheduled_ = false;
    int chunk_ = 0;
    int delayMs_ = 0;
    qint64 writeLimit_ = -1;
};

class MemoryHostChannel : public AccessoryChannel {
    Q_OBJECT
public:
    explicit MemoryHostChannel(std::shared_ptr<MemoryLink> link) : link_(std::move(link)) {}
    ~MemoryHostChannel() override;

    void open() override;
    void close() override;
    qint64 bytesAvailable() const override { return readable_.size(); }
    qint64 read(char* data, qint64 maxLength) override;
    bool hasSpaceAvailable() const override { return open_; }
    qint64 write(const char* data, qint64 length) override;

private:
    friend class MemoryLink;
    std::shared_ptr<MemoryLink> link_;
    QByteArray readable_;
    bool open_ = false;
};

} // namespace zorv
