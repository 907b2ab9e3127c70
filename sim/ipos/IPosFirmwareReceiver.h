#pragma once

#include "sim/ipos/IPosReaderSim.h"

#include <QByteArray>
#include <mutex>

namespace zorv::sim {

// The reader's firmware receiver, on two paths.
//
// Command path: parts of 0x40/0x00 (a 16-bit offset in 16-byte units, then
// 128 bytes) must arrive at the offset where the previous part ended; the
// finish 0x40/0x10 and the unpack 0x40/0x11 answer with the scripted result.
// Install with IPosReaderSim::setResponder(receiver.responder()).
//
// Loader path: packets 'D' 'P', kind (0x01 data, 0x02 finish), a 16-bit part
// number, a 16-bit length L, L bytes and 5 trailing bytes. Each is answered
// with a 12-byte packet 'D' 'P', kind, a code byte, a zero length and a
// status byte: data parts give status 0 when their number is the next one,
// else 1; the finish gives the scripted code ('$' for success). Install with
// IPosReaderSim::setRawReceiver(receiver.rawReceiver()).
class IPosFirmwareReceiver {
public:
    IPosReaderSim::Responder responder();
    IPosReaderSim::RawReceiver rawReceiver();

    void setFinishResult(quint8 result);
    void setLoaderFinishCode(char code);

    // What arrived in order on each path.
    QByteArray image() const;
    QByteArray loaded() const;
    bool offsetsInOrder() const;
    int loaderPackets() const;

    // A loader packet as the phone writes it.
    static QByteArray loaderPacket(quint8 kind, quint16 part, const QByteArray& data);
    static constexpr quint8 LoaderData = 0x01;
    static constexpr quint8 LoaderFinish = 0x02;

private:
    std::optional<QByteArray> answer(const QByteArray& frame);
    QByteArray answerRaw(const QByteArray& write);

    mutable std::mutex mutex_;
    QByteArray image_;
    bool inOrder_ = true;
    quint8 finishResult_ = 0;
    QByteArray loaded_;
    quint16 nextPart_ = 0;
    int loaderPackets_ = 0;
    char finishCode_ = '$';
};

} // namespace zorv::sim
