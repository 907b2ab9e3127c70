/*
 * Wraps one AudioModem in byte-array calls, adding a trace line to each when debugging is on. Link
 * state stays in the modem; only the debug level and a wave buffer live here. One side feeds
 * samples to Mobile_Decode_Audio() and collects payload with Mobile_Get_String(), the other queues
 * a message and pulls its waveform with Mobile_Pull_Audio_Data().
 */
#include "reader/ipos-device/AudioCodec.h"

#include "platform/foundation/Log.h"

namespace zorv::ipos {

void AudioCodec::trace(const char* name) const {
    // Any non-zero level turns the trace on.
    if (debug_Level.load())
        zlog(LogArea::IPos).noquote() << "AUDIO_CODEC : " << name;
}

void AudioCodec::Mobile_Init() {
    trace("Mobile_Init");
    modem_.mobile_init();
}

void AudioCodec::Mobile_Init_Receive() {
    trace("Mobile_Init_Receive");
    modem_.mobile_init_receive();
}

QByteArray AudioCodec::Mobile_Get_String() {
    trace("Mobile_Get_String");
    QByteArray bytes;
    // The limit bounds one call; bytes beyond it stay in the modem for the next.
    while (bytes.size() < AudioModem::MaxMessage) {
        const quint16 c = modem_.mobile_getc();
        if (c == AudioModem::NoMore)
            break;
        // Skipped means a cell was dropped or handled inside the modem, so the loop carries on;
        // NoMore ends it.
        if (c != AudioModem::Skipped)
            bytes.append(char(c));
    }
    if (debug_Level.load() && !bytes.isEmpty())
        zlog(LogArea::IPos).noquote() << "AUDIO_CODEC Mobile_Get_String" << bytes.size() << "bytes";
    return bytes;
}

quint8 AudioCodec::Mobile_Pull_Status() {
    trace("Mobile_Pull_Status");
    return modem_.mobile_pull_status();
}

void AudioCodec::Mobile_Decode_Audio(const QByteArray& samples) {
    trace("Mobile_Decode_Audio");
    modem_.mobile_decode_audio(reinterpret_cast<const quint8*>(samples.constData()),
                               int(samples.size()));
}

QByteArray AudioCodec::Mobile_Pull_Audio_Data() {
    trace("Mobile_Pull_Audio_Data");
    const int n = modem_.mobile_pull_audio_data(wave_.data());
    if (n == 0)
        return {};
    if (debug_Level.load())
        zlog(LogArea::IPos).noquote() << "AUDIO_CODEC : Mobile_Pull_Audio_Data get" << n << "bytes";
    // A copy, because the next pull writes into the same wave_ buffer.
    return QByteArray(reinterpret_cast<const char*>(wave_.data()), n);
}

void AudioCodec::Mobile_Continue_Receive() {
    trace("Mobile_Continue_Receive");
    modem_.mobile_conntinue_receive();
}

// The log shows the first eight values, but all ten reach the modem, which sends seven and keeps
// the last three as pulse thresholds.
void AudioCodec::Mobile_Para_Cfg(const std::array<quint8, 10>& p) {
    trace("Mobile_Para_Cfg");
    if (debug_Level.load())
        zlog(LogArea::IPos).noquote()
            << QStringLiteral("AUDIO_CODEC : Mobile_Para_Cfg data = %1, %2, %3, %4, %5, %6, %7, %8")
                   .arg(p[0])
                   .arg(p[1])
                   .arg(p[2])
                   .arg(p[3])
                   .arg(p[4])
                   .arg(p[5])
                   .arg(p[6])
                   .arg(p[7]);
    modem_.mobile_para_cfg(p.data());
}

void AudioCodec::Mobile_Continue_Send_Data() {
    trace("Mobile_Continue_Send_Data");
    modem_.mobile_continue_send_data();
}

bool AudioCodec::Mobile_Send_Data(const QByteArray& message) {
    trace("Mobile_Send_Data");
    return modem_.mobile_send_data(reinterpret_cast<const quint8*>(message.constData()),
                                   int(message.size()));
}

void AudioCodec::Mobile_Mgr_Cmd(const QByteArray& command) {
    trace("Mobile_Mgr_Cmd");
    modem_.mobile_mgr_cmd(reinterpret_cast<const quint8*>(command.constData()),
                          int(command.size()));
}

} // namespace zorv::ipos
