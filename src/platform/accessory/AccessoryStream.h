#pragma once

#include <QObject>
#include <QtGlobal>
#include <memory>

namespace zorv {

class AccessoryChannel;
class AccessoryStream;

enum class StreamEvent {
    OpenCompleted,
    HasBytesAvailable,
    HasSpaceAvailable,
    ErrorOccurred,
    EndEncountered
};

// Receives the events of the streams it was given to, on the main event loop.
class StreamDelegate {
public:
    virtual ~StreamDelegate() = default;
    virtual void stream(AccessoryStream& stream, StreamEvent event) = 0;
};

// One direction of an accessory session. Events reach the delegate only while
// the stream is open and scheduled on the run loop. The delegate is not owned;
// whoever sets it clears it before going away.
class AccessoryStream : public QObject {
public:
    void setDelegate(StreamDelegate* delegate) { delegate_ = delegate; }
    StreamDelegate* delegate() const { return delegate_; }
    void scheduleInRunLoop() { scheduled_ = true; }
    void removeFromRunLoop() { scheduled_ = false; }
    void open();
    void close() { open_ = false; }
    bool isOpen() const { return open_; }

protected:
    explicit AccessoryStream(std::shared_ptr<AccessoryChannel> channel);
    void deliver(StreamEvent event);
    std::shared_ptr<AccessoryChannel> channel_;

private:
    StreamDelegate* delegate_ = nullptr;
    bool scheduled_ = false;
    bool open_ = false;
};

class InputStream : public AccessoryStream {
public:
    explicit InputStream(std::shared_ptr<AccessoryChannel> channel);
    bool hasBytesAvailable() const;
    // At most `maxLength` bytes into `buffer`; the count read, -1 on error.
    qint64 read(quint8* buffer, qint64 maxLength);
};

class OutputStream : public AccessoryStream {
public:
    explicit OutputStream(std::shared_ptr<AccessoryChannel> channel);
    bool hasSpaceAvailable() const;
    // Writes at most `length` bytes; the count taken (possibly 0), -1 on error.
    qint64 write(const quint8* buffer, qint64 length);
};

} // namespace zorv
