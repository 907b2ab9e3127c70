/*
 * Presents one shared channel as two one-way streams: channel signals become delegate events,
 * while reads and writes go straight down to the channel. Both directions hear of opening, errors
 * and the end, but readiness reaches only the direction it concerns. Closing a stream stops its
 * own events and transfers and leaves the channel open for the other.
 */
#include "platform/accessory/AccessoryStream.h"

#include "platform/accessory/AccessoryChannel.h"

namespace zorv {

AccessoryStream::AccessoryStream(std::shared_ptr<AccessoryChannel> channel)
    : channel_(std::move(channel)) {
    connect(channel_.get(), &AccessoryChannel::opened, this,
            [this] { deliver(StreamEvent::OpenCompleted); });
    connect(channel_.get(), &AccessoryChannel::errorOccurred, this,
            [this] { deliver(StreamEvent::ErrorOccurred); });
    connect(channel_.get(), &AccessoryChannel::endEncountered, this,
            [this] { deliver(StreamEvent::EndEncountered); });
}

void AccessoryStream::open() {
    if (open_)
        return;
    // Records the request, not that the pipe is usable; OpenCompleted tells that later.
    open_ = true;
    channel_->open(); // idempotent: the second stream of a session finds it opening
}

// An event that fails the test is dropped, not queued. A delegate set or scheduled late has to ask
// hasBytesAvailable or hasSpaceAvailable for what it missed.
void AccessoryStream::deliver(StreamEvent event) {
    // The delegate may close the session, and with it this stream: nothing here
    // touches the stream after the call.
    if (open_ && scheduled_ && delegate_)
        delegate_->stream(*this, event);
}

InputStream::InputStream(std::shared_ptr<AccessoryChannel> channel)
    : AccessoryStream(std::move(channel)) {
    connect(channel_.get(), &AccessoryChannel::readyRead, this,
            [this] { deliver(StreamEvent::HasBytesAvailable); });
}

bool InputStream::hasBytesAvailable() const {
    return isOpen() && channel_->bytesAvailable() > 0;
}

qint64 InputStream::read(quint8* buffer, qint64 maxLength) {
    if (!isOpen() || maxLength < 0)
        return -1;
    return channel_->read(reinterpret_cast<char*>(buffer), maxLength);
}

OutputStream::OutputStream(std::shared_ptr<AccessoryChannel> channel)
    : AccessoryStream(std::move(channel)) {
    connect(channel_.get(), &AccessoryChannel::spaceAvailable, this,
            [this] { deliver(StreamEvent::HasSpaceAvailable); });
}

bool OutputStream::hasSpaceAvailable() const {
    return isOpen() && channel_->hasSpaceAvailable();
}

qint64 OutputStream::write(const quint8* buffer, qint64 length) {
    // A closed stream fails here even if the channel still works; a length of zero is passed on.
    if (!isOpen() || length < 0)
        return -1;
    return channel_->write(reinterpret_cast<const char*>(buffer), length);
}

} // namespace zorv
