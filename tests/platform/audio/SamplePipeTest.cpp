/*
 * Plays known PCM into the phone end of a pipe and compares it with what a recorder on the device
 * end, or on the phone end for echo, captures. Cues set on the phone end change the line in
 * between by dropping, splitting, pausing, adding noise or echoing. They are set before anything
 * is played. Recorder callbacks append under a lock, and playback is waited for before results are
 * read.
 */
#include "platform/audio/SamplePipe.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <atomic>
#include <mutex>

using namespace zorv;

namespace {
// Appends the low byte first: a level of 20000 is 0x4E20 and becomes the bytes 20 4E.
QByteArray tone(int samples, qint16 level) {
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        pcm.append(char(quint16(level) & 0xFF));
        pcm.append(char(quint16(level) >> 8));
    }
    return pcm;
}

// Everything one end records.
struct Recorder {
    explicit Recorder(AudioBackend& end) : input(end.createInput()) {
        input->start([this](const QByteArray& b) {
            std::lock_guard guard(mutex);
            buffers << b;
        });
    }
    // Returns a copy taken under the lock, so a caller can walk it while further buffers arrive.
    QList<QByteArray> seen() {
        std::lock_guard guard(mutex);
        return buffers;
    }
    QByteArray joined() {
        QByteArray all;
        for (const QByteArray& b : seen())
            all += b;
        return all;
    }
    std::unique_ptr<AudioInput> input;
    std::mutex mutex;
    QList<QByteArray> buffers;
};

// Plays on the phone end and waits until it has played.
void playFromPhone(SamplePipe& pipe, const QByteArray& pcm) {
    auto out = pipe.phone().createOutput();
    std::atomic<bool> played{false};
    out->play(pcm, [&] { played.store(true); });
    // A timeout here ends just this helper; the calling test still goes on to its own checks.
    ASSERT_TRUE(test::runUntil([&] { return played.load(); }));
}
} // namespace

TEST(SamplePipe, CaptureBuffersHoldNineMilliseconds) {
    EXPECT_EQ(pcmFramesFor(PcmBufferSeconds), 397);
    SamplePipe pipe;
    Recorder device(pipe.device());
    playFromPhone(pipe, tone(1000, 20000));
    const QList<QByteArray> buffers = device.seen();
    // 1000 samples are 2000 bytes. Two buffers of 794 take 1588, and the remaining 412 start a
    // third, which is filled up to full size.
    ASSERT_EQ(buffers.size(), 3);
    for (const QByteArray& b : buffers)
        EXPECT_EQ(b.size(), 794);
    EXPECT_EQ(device.joined().left(2000), tone(1000, 20000));
}

TEST(SamplePipe, CuesShapeTheLine) {
    struct Case {
        const char* name;
        SamplePipe::Cues cues;
        int bytesRecorded;
        bool oddBuffers;
    };
    SamplePipe::Cues drop;
    drop.dropBuffers = 1;
    SamplePipe::Cues split;
    split.oddSplits = true;
    SamplePipe::Cues pause;
    pause.pauseAt = 10;
    pause.pauseSamples = 397;
    // One buffer of three lost leaves 1588 bytes. Odd splits add no filling, so exactly 2000
    // arrive. The pause makes 1397 samples, or 2794 bytes, which need four buffers.
    const std::vector<Case> cases = {
        {"dropped buffer", drop, 2 * 794, false},
        {"odd splits", split, 2000, true},
        {"pause", pause, 4 * 794, false},
    };
    for (const Case& c : cases) {
        SamplePipe pipe;
        pipe.setCues(SamplePipe::End::Phone, c.cues);
        Recorder device(pipe.device());
        playFromPhone(pipe, tone(1000, 20000));
        EXPECT_EQ(device.joined().size(), c.bytesRecorded) << c.name;
        EXPECT_EQ(device.seen()[0].size() % 2 == 1, c.oddBuffers) << c.name;
    }
}

TEST(SamplePipe, NoiseStaysWithinItsBoundAndGlitchesAreSingleSamples) {
    SamplePipe pipe;
    SamplePipe::Cues cues;
    cues.noise = 200;
    cues.glitchEvery = 50;
    pipe.setCues(SamplePipe::End::Phone, cues);
    Recorder device(pipe.device());
    playFromPhone(pipe, tone(1000, 0));
    const QByteArray got = device.joined();
    int glitches = 0;
    // Stops at the 2000 bytes that were played, which leaves out the filling of the last buffer.
    for (int i = 0; i < 2000; i += 2) {
        const int s = qint16(quint16(quint8(got[i]) | quint8(got[i + 1]) << 8));
        // The tone is silent, so anything beyond the noise bound of 200 is a glitch; one in 50 of
        // 1000 samples gives 20.
        if (std::abs(s) > 200)
            ++glitches;
    }
    EXPECT_EQ(glitches, 20);
}

TEST(SamplePipe, EchoReachesThePlayingEnd) {
    SamplePipe pipe;
    SamplePipe::Cues echo;
    echo.echo = true;
    pipe.setCues(SamplePipe::End::Phone, echo);
    Recorder phone(pipe.phone());
    Recorder device(pipe.device());
    // 397 samples fill exactly one buffer.
    playFromPhone(pipe, tone(397, 20000));
    ASSERT_TRUE(test::runUntil([&] { return !phone.seen().isEmpty(); }));
    EXPECT_EQ(phone.joined(), device.joined());
}
