#pragma once

#include "platform/audio/AudioIO.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace zorv {

// Two in-memory audio lines between a phone and a device on the jack. What
// one end plays the other end records, in capture buffers on a thread of the
// recording end, after the cues have had their way with it.
class SamplePipe {
public:
    // What happens to the signal on one line.
    struct Cues {
        int noise = 0;          // random noise within ±noise added to every sample
        int glitchEvery = 0;    // every n-th sample jumps to the other level alone
        double gain = 1.0;      // the signal's amplitude
        int pauseAt = -1;       // silence inserted after this many samples of the next play
        int pauseSamples = 0;   //   ... this long
        int dropBuffers = 0;    // the next capture buffers carrying signal are lost
        int lateMs = 0;         // every capture buffer arrives this much later
        bool oddSplits = false; // capture buffers of odd byte lengths
        bool echo = false;      // what this end plays is heard by itself too
    };

    enum class End { Phone, Device };

    SamplePipe();
    ~SamplePipe();
    SamplePipe(const SamplePipe&) = delete;
    SamplePipe& operator=(const SamplePipe&) = delete;

    // The backend of each end.
    AudioBackend& phone();
    AudioBackend& device();

    // Cues for what `from` plays.
    void setCues(End from, const Cues& cues);
    // Capture cannot start on the phone's end (no device).
    void setPhoneInputFails(bool fails);
    // Playback cannot start on the phone's end.
    void setPhoneOutputFails(bool fails);
    int sessionConfigurations() const;

    class Line;

private:
    class EndBackend;
    std::unique_ptr<Line> toDevice_;
    std::unique_ptr<Line> toPhone_;
    std::unique_ptr<EndBackend> phone_;
    std::unique_ptr<EndBackend> device_;
};

} // namespace zorv
