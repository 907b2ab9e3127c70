#pragma once

#include "reader/ipos-device/AudioModem.h"

#include <QByteArray>
#include <atomic>

namespace zorv::ipos {

// The audio-jack transport's view of one modem: the link layer's calls with
// byte arrays in and out, and a log line per call when debugging. Logs name
// the call and count bytes; they never show them.
class AudioCodec {
public:
    explicit AudioCodec(AudioModem& modem) : modem_(modem) {}

    void Mobile_SetDebug(int level) { debug_Level.store(level); }
    void Mobile_Init();
    void Mobile_Init_Receive();
    // Received payload bytes gathered until none are left (at most 1,024).
    QByteArray Mobile_Get_String();
    quint8 Mobile_Pull_Status();
    void Mobile_Decode_Audio(const QByteArray& samples);
    // The next waveform due; empty when nothing is.
    QByteArray Mobile_Pull_Audio_Data();
    void Mobile_Continue_Receive();
    void Mobile_Para_Cfg(const std::array<quint8, 10>& parameters);
    void Mobile_Continue_Send_Data();
    // False when the message is over 1,024 bytes: nothing is sent.
    bool Mobile_Send_Data(const QByteArray& message);
    void Mobile_Mgr_Cmd(const QByteArray& command);

private:
    void trace(const char* name) const;

    AudioModem& modem_;
    std::atomic<int> debug_Level{0};
    // Play loop only.
    std::array<quint8, MaxBurstWaveBytes> wave_{};
};

} // namespace zorv::ipos
