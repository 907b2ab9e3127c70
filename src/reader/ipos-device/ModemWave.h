#pragma once

#include <QtGlobal>

// The audio link's physical layer: pulse-width square waves of 16-bit
// little-endian mono samples at 44,100 Hz. Each bit flips the level and holds
// it for a short (0) or a long (1) pulse.
namespace zorv::ipos {

constexpr int ModemSampleRate = 44100;
constexpr qint16 WaveHigh = 32767;
constexpr qint16 WaveLow = -32768;
// Samples within this distance of silence keep the current level.
constexpr int LevelThreshold = 200;
constexpr int LeadingSilenceSamples = 512;
constexpr int TrainingBits = 64;
// Leading silence and training tone of every waveform the phone plays.
constexpr int WavePreambleBytes = (LeadingSilenceSamples + TrainingBits * 4) * 2;
// Eight cells of 256 bits, every bit a long pulse.
constexpr int MaxBurstWaveBytes = WavePreambleBytes + 256 * 8 * 16;

// Writes a waveform with the given pulse widths (samples) into `out`, which
// holds at least `capacity` bytes. `level` is the running output level (0
// low, 1 high). Returns the byte length, or 0 when it would not fit.
int encodePulseWave(quint8* out, int capacity, const quint8* bytes, int n, int zeroSamples,
                    int oneSamples, quint8& level);

// Bytes the waveform of `n` bytes needs at most with the given pulse widths.
constexpr int pulseWaveBytes(int n, int zeroSamples, int oneSamples) {
    return (LeadingSilenceSamples + TrainingBits * zeroSamples) * 2 + n * 8 * oneSamples * 2;
}

// Level tracking and pulse measurement over a stream of samples. Noise within
// the threshold keeps the level; a single differing sample is not a pulse.
// An odd byte at the end of a buffer waits for the next buffer.
struct PulseMeter {
    qint32 sample_level = 0;
    qint32 run_length = 0;
    qint32 level_change_count = 0;
    bool hasOddByte = false;
    quint8 oddByte = 0;

    // Calls onPulse(run) for every pulse that ends in the bytes.
    template <typename OnPulse> void feed(const quint8* bytes, int length, OnPulse&& onPulse) {
        int i = 0;
        if (hasOddByte && length > 0) {
            sample(qint16(quint16(oddByte | (bytes[0] << 8))), onPulse);
            hasOddByte = false;
            i = 1;
        }
        for (; i + 1 < length; i += 2)
            sample(qint16(quint16(bytes[i] | (bytes[i + 1] << 8))), onPulse);
        if (i < length) {
            hasOddByte = true;
            oddByte = bytes[i];
        }
    }

    template <typename OnPulse> void sample(qint16 s, OnPulse&& onPulse) {
        const qint32 level = s > LevelThreshold ? 1 : s < -LevelThreshold ? -1 : sample_level;
        if (level == sample_level) {
            ++run_length;
            level_change_count = 0;
            return;
        }
        if (++level_change_count < 2)
            return;
        onPulse(run_length);
        run_length = 2;
        level_change_count = 0;
        sample_level = level;
    }
};

// Pulse classification: 3 too short (no bit), 2 too long, 1 long, 0 short.
struct PulseThresholds {
    quint8 min0 = 2;
    quint8 middle01 = 9;
    quint8 max1 = 16;

    quint8 classify(qint32 run) const {
        if (run < min0)
            return 3;
        if (run > max1)
            return 2;
        return run > middle01 ? 1 : 0;
    }
};

} // namespace zorv::ipos
