#pragma once

#include <QByteArray>
#include <QString>
#include <cmath>
#include <functional>
#include <memory>

namespace zorv {

// 16-bit signed little-endian mono PCM at 44,100 Hz, both ways.
constexpr int PcmSampleRate = 44100;
constexpr int PcmBytesPerFrame = 2;
constexpr double PcmBufferSeconds = 0.009;

// Frames in a capture buffer of `seconds`: 397 for 9 ms.
inline int pcmFramesFor(double seconds, int rate = PcmSampleRate) {
    return int(std::ceil(seconds * rate - 1e-9));
}

// How the platform's audio session is set up before capture and playback.
struct AudioSessionSettings {
    bool active = true;
    bool playAndRecord = true;
    double ioBufferSeconds = PcmBufferSeconds;
    int inputChannels = 1;
    int outputChannels = 1;
    int sampleRate = PcmSampleRate;
};

// Capture: buffers of `pcmFramesFor(PcmBufferSeconds)` frames delivered to a
// sink on the input's own thread.
class AudioInput {
public:
    using Sink = std::function<void(const QByteArray&)>;
    virtual ~AudioInput() = default;
    // False when the device cannot start; errorString() says why.
    virtual bool start(Sink sink) = 0;
    // The sink is not called once this returns.
    virtual void stop() = 0;
    virtual QString errorString() const { return {}; }
};

// Playback of one buffer at a time; `played` runs on the output's thread
// once the last sample has gone out (or the output was stopped).
class AudioOutput {
public:
    using Played = std::function<void()>;
    virtual ~AudioOutput() = default;
    virtual bool play(const QByteArray& pcm, Played played) = 0;
    virtual void stop() = 0;
    virtual QString errorString() const { return {}; }
};

// Where inputs and outputs come from: the platform's devices or a test pipe.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual bool configureSession(const AudioSessionSettings& settings) = 0;
    virtual std::unique_ptr<AudioInput> createInput() = 0;
    virtual std::unique_ptr<AudioOutput> createOutput() = 0;

    // The backend the library uses: the platform's unless one is installed.
    static AudioBackend& shared();
    static void setShared(AudioBackend* backend);
};

} // namespace zorv
