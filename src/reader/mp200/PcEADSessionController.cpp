/*
 * Moves bytes between an accessory session and two buffers, driven by stream events.
 * setupController names the accessory and protocol, then openSession creates the session and opens
 * its streams. From there a space event drains the write buffer, while a bytes event fills the
 * read buffer and posts a notification, during which the receiver may take the bytes or even close
 * the session. Closing empties the buffers but keeps the accessory and protocol.
 */
#include "reader/mp200/PcEADSessionController.h"

#include "platform/accessory/AccessorySession.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace zorv {

PcEADSessionController::PcEADSessionController() = default;

PcEADSessionController::~PcEADSessionController() {
    // The streams hold this object as their delegate, so they must let go of it before it is
    // destroyed.
    closeSession();
    setupController(nullptr, QString());
}

void PcEADSessionController::setupController(const AccessoryPtr& accessory,
                                             const QString& protocolString) {
    _accessory = accessory;
    _protocolString = protocolString;
}

void PcEADSessionController::adoptReturnedAccessory(const AccessoryPtr& accessory) {
    _accessory = accessory;
    // Buffers and protocol string are left alone, so bytes queued before the reader went are still
    // there to be written.
    if (_session)
        _session->moveTo(accessory);
}

bool PcEADSessionController::openSession() {
    if (_session)
        closeSession();
    _writeData.reset();
    _readData.reset();
    _session = AccessorySession::create(_accessory, _protocolString);
    if (!_session) {
        zlog(LogArea::Mp200) << "creating session failed";
        return false;
    }
    for (AccessoryStream* s : std::initializer_list<AccessoryStream*>{&_session->inputStream(),
                                                                      &_session->outputStream()}) {
        // The delegate is set before the stream opens, so that no event of the opening is missed.
        s->setDelegate(this);
        s->scheduleInRunLoop();
        s->open();
    }
    return true;
}

void PcEADSessionController::closeSession() {
    if (_session) {
        for (AccessoryStream* s : std::initializer_list<AccessoryStream*>{
                 &_session->inputStream(), &_session->outputStream()}) {
            s->close();
            s->removeFromRunLoop();
            s->setDelegate(nullptr);
        }
    }
    // The streams are reached through the session, so it is released only after both are closed
    // and unhooked.
    _session.reset();
    _writeData.reset();
    _readData.reset();
}

void PcEADSessionController::writeData(const QByteArray& bytes) {
    if (!_session) {
        zlog(LogArea::Mp200) << "no session: dropped" << bytes.size() << "bytes";
        return;
    }
    if (!_writeData)
        _writeData = QByteArray();
    _writeData->append(bytes);
    // Tried at once, because the last space event may have passed while nothing was queued. What
    // does not fit waits for the next one.
    flushWriteData();
}

std::optional<QByteArray> PcEADSessionController::readData(qsizetype count) {
    // With 100 bytes buffered, readData(60) leaves 40; a second readData(60) gives none and keeps
    // those 40.
    if (!_readData || count < 0 || _readData->size() < count)
        return std::nullopt;
    QByteArray taken = _readData->left(count);
    _readData->remove(0, count);
    return taken;
}

void PcEADSessionController::flushWriteData() {
    if (!_session || !_writeData)
        return;
    OutputStream& out = _session->outputStream();
    while (out.hasSpaceAvailable() && !_writeData->isEmpty()) {
        const qint64 written =
            out.write(reinterpret_cast<const quint8*>(_writeData->constData()), _writeData->size());
        if (written < 0) {
            zlog(LogArea::Mp200) << "write error";
            break;
        }
        if (written == 0) // room reported but nothing taken: wait for the next space event
            break;
        // Only the accepted bytes leave the queue: if 128 of 300 are taken, 172 stay in front for
        // the next turn. After a write error the queue is kept as it was.
        _writeData->remove(0, std::min<qint64>(written, _writeData->size()));
    }
}

void PcEADSessionController::readStreamData() {
    if (!_session)
        return;
    quint8 scratch[kReadPiece];
    // Reading may end the session (the receiver closes it): check each turn.
    while (_session && _session->inputStream().hasBytesAvailable()) {
        const qint64 n = _session->inputStream().read(scratch, kReadPiece);
        if (n <= 0) {
            if (n < 0)
                zlog(LogArea::Mp200) << "read error";
            break;
        }
        if (!_readData)
            _readData = QByteArray();
        _readData->append(reinterpret_cast<const char*>(scratch), std::min<qint64>(n, kReadPiece));
        // Posted inside the loop, so the receiver can empty the buffer between pieces: 300 waiting
        // bytes come as 128, 128 and 44 when each read fills the piece. Bytes it does not take
        // stay buffered, and the next piece is added behind them.
        NotificationCenter::defaultCenter().post(
            EADSessionDataReceived,
            {{EADSessionSenderKey,
              QVariant::fromValue(static_cast<PcEADSessionController*>(this))}});
    }
}

void PcEADSessionController::stream(AccessoryStream&, StreamEvent event) {
    switch (event) {
    case StreamEvent::HasBytesAvailable:
        readStreamData();
        break;
    case StreamEvent::HasSpaceAvailable:
        flushWriteData();
        break;
    // These events change nothing here; the session stays until closeSession runs.
    case StreamEvent::OpenCompleted:
    case StreamEvent::ErrorOccurred:
    case StreamEvent::EndEncountered:
        break;
    }
}

} // namespace zorv
