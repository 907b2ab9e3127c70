#pragma once

#include "reader/ipos-device/AudioModem.h"

#include <QByteArray>
#include <array>

namespace zorv::ipos {

// Gathers one reader frame out of the bytes the audio modem received: bytes
// before the start byte are noise, and the frame's own length (bytes 1-2)
// says where it ends, however many bursts it spans. A frame that cannot fit
// the link's 1,024 bytes fails the collection.
class AudioFrameCollector {
public:
    enum class Step { Collecting, Whole, Failed };

    // Takes the next received byte. After Whole or Failed, `reset` before
    // the next frame.
    Step take(quint8 byte);
    // The whole frame.
    QByteArray frame() const;
    // Why the collection failed.
    const char* failure() const { return failure_; }
    // Bytes of the frame gathered so far.
    qsizetype collected() const { return length_; }
    // Forgets the frame and wipes its bytes.
    void reset();

private:
    std::array<quint8, AudioModem::MaxMessage> bytes_{};
    qsizetype length_ = 0;
    qsizetype expected_ = 0;
    const char* failure_ = nullptr;
};

} // namespace zorv::ipos
