/*
 * Turns bytes into 16-bit samples: silence, 64 short training pulses, then eight pulses per byte,
 * lowest bit first.
 */
#include "reader/ipos-device/ModemWave.h"

namespace zorv::ipos {

namespace {
int put(quint8* out, int pos, qint16 value, int samples) {
    const quint16 v = quint16(value);
    for (int i = 0; i < samples; ++i) {
        out[pos++] = quint8(v & 0xFF);
        out[pos++] = quint8(v >> 8);
    }
    return pos;
}
} // namespace

int encodePulseWave(quint8* out, int capacity, const quint8* bytes, int n, int zeroSamples,
                    int oneSamples, quint8& level) {
    // The size bound counts each data bit as a long pulse, so it needs oneSamples no smaller than
    // zeroSamples.
    if (n < 0 || zeroSamples <= 0 || oneSamples <= 0 ||
        pulseWaveBytes(n, zeroSamples, oneSamples) > capacity)
        return 0;
    int pos = put(out, 0, 0, LeadingSilenceSamples);
    // The incoming level is discarded, so the first training pulse is high.
    level = 0;
    auto bit = [&](bool one) {
        level ^= 1;
        pos = put(out, pos, level ? WaveHigh : WaveLow, one ? oneSamples : zeroSamples);
    };
    for (int i = 0; i < TrainingBits; ++i)
        bit(false);
    for (int b = 0; b < n; ++b)
        for (int k = 0; k < 8; ++k)
            bit((bytes[b] >> k) & 1);
    return pos;
}

} // namespace zorv::ipos
