/*
 * Data moves through event-loop timers. deviceWrite queues bytes, deliverPiece moves them piece by
 * piece into the open channel's read buffer, and a host write comes out later as deviceReceived.
 * The link has one host channel at a time; opening a second one hangs up the first.
 */
#include "platform/accessory/MemoryLink.h"

#include <QHash>
#include <QTimer>

namespace zorv {

std::shared_ptr<MemoryLink> MemoryLink::named(const QString& name) {
    static QHash<QString, std::shared_ptr<MemoryLink>> links;
    auto& link = links[name];
    if (!link)
        link = std::make_shared<MemoryLink>();
    return link;
}

// A host write that took 0 bytes gets no signal of its own, so the change is announced here to
// wake a waiting host.
void MemoryLink::setHostWriteLimit(qint64 bytes) {
    writeLimit_ = bytes;
    if (host_ && host_->open_)
        QTimer::singleShot(0, host_.data(), [h = host_] {
            if (h)
                emit h->spaceAvailable();
        });
}

void MemoryLink::deviceWrite(const QByteArray& bytes) {
    if (!host_ || bytes.isEmpty())
        return;
    toHost_.append(bytes);
    scheduleDelivery();
}

void MemoryLink::scheduleDelivery() {
    if (deliveryScheduled_ || toHost_.isEmpty())
        return;
    deliveryScheduled_ = true;
    QTimer::singleShot(delayMs_, this, &MemoryLink::deliverPiece);
}

void MemoryLink::deliverPiece() {
    deliveryScheduled_ = false;
    if (!host_) {
        toHost_.clear();
        return;
    }
    // With chunk_ 4 and 10 bytes queued, the pieces are 4, 4 and 2, and each waits delayMs_ anew.
    const qsizetype n = chunk_ > 0 ? std::min<qsizetype>(chunk_, toHost_.size()) : toHost_.size();
    host_->readable_.append(toHost_.left(n));
    toHost_.remove(0, n);
    QPointer<MemoryHostChannel> h = host_;
    emit h->readyRead();
    scheduleDelivery();
}

void MemoryLink::hangUp() {
    toHost_.clear();
    if (MemoryHostChannel* h = host_.data()) {
        // Detached before the signal, so a handler that closes the channel or opens another finds
        // the link already free. Bytes in readable_ can still be read until close.
        host_.clear();
        h->open_ = false;
        emit h->endEncountered();
    }
}

std::unique_ptr<AccessoryChannel> MemoryLink::openHostChannel() {
    return std::make_unique<MemoryHostChannel>(shared_from_this());
}

void MemoryLink::hostWrote(const QByteArray& bytes) {
    QTimer::singleShot(0, this, [this, bytes] { emit deviceReceived(bytes); });
}

void MemoryLink::hostClosed(MemoryHostChannel* channel) {
    if (host_ == channel) {
        host_.clear();
        toHost_.clear();
    }
}

MemoryHostChannel::~MemoryHostChannel() {
    close();
}

void MemoryHostChannel::open() {
    if (open_)
        return;
    if (link_->host_ && link_->host_ != this)
        link_->hangUp();
    link_->host_ = this;
    link_->toHost_.clear();
    // Before the timer fires, this channel may have been closed or replaced by another; opened is
    // then not emitted.
    QTimer::singleShot(0, this, [this] {
        if (link_->host_ != this)
            return;
        open_ = true;
        emit opened();
        emit link_->hostOpened();
        emit spaceAvailable();
    });
}

void MemoryHostChannel::close() {
    open_ = false;
    readable_.clear();
    link_->hostClosed(this);
}

qint64 MemoryHostChannel::read(char* data, qint64 maxLength) {
    if (maxLength < 0)
        return -1;
    const qint64 n = std::min<qint64>(maxLength, readable_.size());
    std::copy_n(readable_.constData(), n, data);
    readable_.remove(0, n);
    return n;
}

qint64 MemoryHostChannel::write(const char* data, qint64 length) {
    if (!open_)
        return -1;
    const qint64 limit = link_->writeLimit_;
    const qint64 n = limit < 0 ? length : std::min(limit, length);
    if (n <= 0)
        return 0;
    link_->hostWrote(QByteArray(data, n));
    QTimer::singleShot(0, this, [this] {
        if (open_)
            emit spaceAvailable();
    });
    return n;
}

} // namespace zorv
