/*
 * Carries an accessory's bytes over a serial port or a local socket, handled alike as a QIODevice
 * once set up. Opening creates the device, and transfers are refused until open_ confirms that it
 * is usable. Success is reported as opened followed by spaceAvailable. Closing discards the
 * device, after which a new one can be opened.
 */
#include "platform/accessory/IODeviceChannel.h"

#include "platform/foundation/Log.h"

#include <QLocalSocket>
#include <QSerialPort>
#include <QTimer>

namespace zorv {

IODeviceChannel::IODeviceChannel(const AccessoryEndpoint& endpoint, QObject* parent)
    : AccessoryChannel(parent), endpoint_(endpoint) {}

IODeviceChannel::~IODeviceChannel() {
    close();
}

void IODeviceChannel::open() {
    // Lets both streams of a session call open. The device stays set after a failed opening or an
    // ended link, so a new attempt needs close first.
    if (device_)
        return;
    if (endpoint_.kind == AccessoryEndpoint::Kind::Serial) {
        auto* port = new QSerialPort(endpoint_.address, this);
        port->setBaudRate(endpoint_.baudRate);
        device_ = port;
        connectDevice();
        connect(port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // Qt reports a device that vanished, such as an unplugged adapter, as ResourceError,
            // so this ends the channel; other errors leave open_ as it is.
            if (e == QSerialPort::ResourceError) {
                open_ = false;
                emit endEncountered();
            } else if (e != QSerialPort::NoError) {
                emit errorOccurred();
            }
        });
        // Opening a port does not wait on the peer; report it on the next turn
        // like the socket does, so callers see one order of events.
        const bool ok = port->open(QIODevice::ReadWrite);
        QTimer::singleShot(0, this, [this, ok] {
            // close may have run since the call was queued; nothing is reported then.
            if (!device_)
                return;
            open_ = ok;
            if (!ok) {
                zlog(LogArea::Mp200) << "accessory device did not open";
                emit endEncountered();
                return;
            }
            emit opened();
            // Nothing has been written yet, so no bytesWritten would come to prompt a waiting
            // writer.
            emit spaceAvailable();
        });
        return;
    }
    auto* socket = new QLocalSocket(this);
    device_ = socket;
    connectDevice();
    connect(socket, &QLocalSocket::connected, this, [this] {
        open_ = true;
        emit opened();
        emit spaceAvailable();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        open_ = false;
        emit endEncountered();
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        // Before the connection stands, an error means the pipe cannot open, which is told as an
        // end. Later errors are passed on as such, and a lost connection is told by disconnected.
        if (!open_) {
            emit endEncountered();
            return;
        }
        emit errorOccurred();
    });
    socket->connectToServer(endpoint_.address);
}

void IODeviceChannel::connectDevice() {
    connect(device_, &QIODevice::readyRead, this, &AccessoryChannel::readyRead);
    // Bytes handed on by the device shrink its pending buffer, which is when a writer held back by
    // the limit can continue.
    connect(device_, &QIODevice::bytesWritten, this, &AccessoryChannel::spaceAvailable);
}

void IODeviceChannel::close() {
    if (!device_)
        return;
    // Clearing the member first makes a nested close return at once. The signals are cut before
    // the device closes, or a socket's disconnected would be taken for a lost link.
    QIODevice* d = std::exchange(device_, nullptr);
    open_ = false;
    d->disconnect(this);
    d->close();
    // The device may be the sender of the signal being handled, so it is deleted on a later turn
    // of the loop.
    d->deleteLater();
}

qint64 IODeviceChannel::bytesAvailable() const {
    return open_ && device_ ? device_->bytesAvailable() : 0;
}

qint64 IODeviceChannel::read(char* data, qint64 maxLength) {
    if (!open_ || !device_)
        return -1;
    return device_->read(data, maxLength);
}

bool IODeviceChannel::hasSpaceAvailable() const {
    return open_ && device_ && device_->bytesToWrite() < kMaxPendingWrite;
}

qint64 IODeviceChannel::write(const char* data, qint64 length) {
    if (!open_ || !device_)
        return -1;
    // The limit bounds what waits in the device's buffer. With room for 100 bytes, a write of 250
    // offers the device 100; with none it returns 0, which asks the caller to wait for
    // spaceAvailable and is not an error.
    const qint64 room = kMaxPendingWrite - device_->bytesToWrite();
    if (room <= 0 || length <= 0)
        return 0;
    return device_->write(data, std::min(room, length));
}

} // namespace zorv
