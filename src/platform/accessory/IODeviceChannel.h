#pragma once

#include "platform/accessory/Accessory.h"
#include "platform/accessory/AccessoryChannel.h"

#include <QIODevice>
#include <memory>

namespace zorv {

// A channel over a Qt device: a serial or RFCOMM port (QSerialPort) or a local
// socket (QLocalSocket). Writes are taken up to a bounded amount of unsent
// bytes, so a stalled peer makes the stream report no space.
class IODeviceChannel : public AccessoryChannel {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPendingWrite = 16 * 1024;

    explicit IODeviceChannel(const AccessoryEndpoint& endpoint, QObject* parent = nullptr);
    ~IODeviceChannel() override;

    void open() override;
    void close() override;
    qint64 bytesAvailable() const override;
    qint64 read(char* data, qint64 maxLength) override;
    bool hasSpaceAvailable() const override;
    qint64 write(const char* data, qint64 length) override;

private:
    void connectDevice();
    AccessoryEndpoint endpoint_;
    QIODevice* device_ = nullptr;
    bool open_ = false;
};

} // namespace zorv
