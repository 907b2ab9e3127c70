#pragma once

#include <QObject>

namespace zorv {

// The byte pipe under one accessory session. Every signal is emitted from the
// main event loop, never from inside a call into the channel.
class AccessoryChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AccessoryChannel() override = default;

    // Starts opening; `opened` follows when the pipe is usable, `endEncountered`
    // when it cannot be.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Takes at most `maxLength` bytes; -1 on error.
    virtual qint64 read(char* data, qint64 maxLength) = 0;
    virtual bool hasSpaceAvailable() const = 0;
    // Accepts at most `length` bytes, possibly fewer (also none); -1 on error.
    virtual qint64 write(const char* data, qint64 length) = 0;

signals:
    void opened();
    void readyRead();
    void spaceAvailable();
    void errorOccurred();
    void endEncountered();
};

} // namespace zorv
