/*
 * Joins two simulated audio ends with a pair of lines, so that what one end plays the other
 * captures. play alters the samples as the line's cues ask and queues them; the line's thread cuts
 * the queue into capture buffers, hands them to the sink and runs the played callbacks once the
 * queue is empty. Nothing is paced to real time beyond the configured delay. sinkMutex_ is taken
 * before mutex_ and held during a sink call, while mutex_ is free during callbacks.
 */
#include "platform/audio/SamplePipe.h"

#include <algorithm>
#include <atomic>

namespace zorv {

namespace {
constexpr int CaptureBytes = 397 * PcmBytesPerFrame;

// i is a byte offset, low byte first. The casts through quint8 keep a negative char from spreading
// its sign into the high byte.
qint16 sampleAt(const QByteArray& pcm, qsizetype i) {
    return qint16(quint16(quint8(pcm[i]) | quint8(pcm[i + 1]) << 8));
}
void setSample(QByteArray& pcm, qsizetype i, int v) {
    // Clamping keeps a loud sample from wrapping: 40000 is stored as 32767.
    const quint16 s = quint16(qint16(std::clamp(v, -32768, 32767)));
    pcm[i] = char(s & 0xFF);
    pcm[i + 1] = char(s >> 8);
}
bool carriesSignal(const QByteArray& pcm) {
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        if (std::abs(int(sampleAt(pcm, i))) > 1000)
            return true;
    return false;
}
} // namespace

// One direction: samples played at one end, captured at the other.
class SamplePipe::Line {
public:
    Line() : thread_([this] { run(); }) {}
    ~Line() {
        {
            std::lock_guard guard(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void setCues(const Cues& cues) {
        std::lock_guard guard(mutex_);
        cues_ = cues;
    }
    Cues cues() {
        std::lock_guard guard(mutex_);
        return cues_;
    }

    // Waits for a sink call in progress, so once this returns the old sink is not called again.
    // For the same reason a sink must not call this itself.
    void setSink(AudioInput::Sink sink) {
        std::lock_guard sinkGuard(sinkMutex_);
        std::lock_guard guard(mutex_);
        sink_ = std::move(sink);
    }

    void play(QByteArray pcm, AudioOutput::Played played) {
        {
            std::lock_guard guard(mutex_);
            shape(pcm);
            // A copy of its own: nothing here is shared with the caller.
            pending_.append(pcm.constData(), pcm.size());
            if (played)
                played_.push_back(std::move(played));
        }
        cv_.notify_all();
    }

private:
    void shape(QByteArray& pcm) {
        // The pause goes in once, then pauseAt is disarmed. With pauseAt 100 and pauseSamples 50,
        // 100 zero bytes are inserted at byte 200; a position past the end is moved to the end.
        if (cues_.pauseAt >= 0 && cues_.pauseSamples > 0) {
            const qsizetype at = std::min<qsizetype>(qsizetype(cues_.pauseAt) * 2, pcm.size());
            pcm.insert(at, QByteArray(qsizetype(cues_.pauseSamples) * 2, '\0'));
            cues_.pauseAt = -1;
        }
        std::uniform_int_distribution<int> noise(-cues_.noise, cues_.noise);
        for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
            int s = int(double(sampleAt(pcm, i)) * cues_.gain);
            // Counted across calls to play: with glitchEvery 3, the third, sixth and ninth samples
            // are replaced by a loud one, negative where the sample was positive.
            if (cues_.glitchEvery > 0 && ++glitchCounter_ % cues_.glitchEvery == 0)
                s = s > 0 ? -20000 : 20000;
            if (cues_.noise > 0)
                s += noise(random_);
            setSample(pcm, i, s);
        }
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stopping_ || !pending_.isEmpty(); });
            if (stopping_)
                return;
            qsizetype size = CaptureBytes;
            // Sizes alternate between 793 and 795 bytes, so a sample can be cut in half between
            // two buffers.
            if (cues_.oddSplits)
                size = (oddToggle_ = !oddToggle_) ? CaptureBytes - 1 : CaptureBytes + 1;
            const qsizetype n = std::min(size, pending_.size());
            QByteArray chunk(pending_.constData(), n);
            pending_.remove(0, n);
            // A short last buffer is filled up with silence: 1000 queued bytes arrive as 794, then
            // 206 plus 588 zeros.
            if (!cues_.oddSplits && chunk.size() < size)
                chunk.append(QByteArray(size - chunk.size(), '\0'));
            std::deque<AudioOutput::Played> done;
            if (pending_.isEmpty())
                done.swap(played_);
            bool drop = false;
            // Quiet buffers do not use up the drop count. The callbacks in done run even when
            // their buffer is dropped.
            if (cues_.dropBuffers > 0 && carriesSignal(chunk)) {
                --cues_.dropBuffers;
                drop = true;
            }
            const int lateMs = cues_.lateMs;
            // Waiting on cv_ lets the destructor cut the delay short; the predicate ignores
            // wakeups from play.
            if (lateMs > 0)
                cv_.wait_for(lock, std::chrono::milliseconds(lateMs), [this] { return stopping_; });
            lock.unlock();
            if (!drop) {
                std::lock_guard sinkGuard(sinkMutex_);
                if (sink_)
                    sink_(chunk);
            }
            for (auto& fn : done)
                fn();
            lock.lock();
        }
    }

    std::mutex sinkMutex_;
    std::mutex mutex_;
    std::condition_variable cv_;
    Cues cues_;
    QByteArray pending_;
    std::deque<AudioOutput::Played> played_;
    AudioInput::Sink sink_;
    std::mt19937 random_{20261214};
    quint64 glitchCounter_ = 0;
    bool oddToggle_ = false;
    bool stopping_ = false;
    // Declared last, so the members that run uses exist before the thread starts.
    std::thread thread_;
};

namespace {
class PipeInput : public AudioInput {
public:
    PipeInput(SamplePipe::Line& line, bool fails) : line_(line), fails_(fails) {}
    ~PipeInput() override { stop(); }
    bool start(Sink sink) override;
    void stop() override;
    QString errorString() const override {
        return fails_ ? QStringLiteral("no capture device") : QString();
    }

private:
    SamplePipe::Line& line_;
    bool fails_;
    bool started_ = false;
};

class PipeOutput : public AudioOutput {
public:
    PipeOutput(SamplePipe::Line& line, SamplePipe::Line& own, bool fails)
        : line_(line), own_(own), fails_(fails) {}
    bool play(const QByteArray& pcm, Played played) override;
    void stop() override {}
    QString errorString() const override {
        return fails_ ? QStringLiteral("no playback device") : QString();
    }

private:
    SamplePipe::Line& line_;
    SamplePipe::Line& own_;
    bool fails_;
};
} // namespace

bool PipeInput::start(Sink sink) {
    if (fails_)
        return false;
    line_.setSink(std::move(sink));
    started_ = true;
    return true;
}

void PipeInput::stop() {
    // An input that was never started must not remove a sink that another input set.
    if (started_)
        line_.setSink(nullptr);
    started_ = false;
}

bool PipeOutput::play(const QByteArray& pcm, Played played) {
    if (fails_)
        return false;
    // The echo goes into the player's own capture line without a callback, so played runs only
    // once.
    if (line_.cues().echo)
        own_.play(pcm, nullptr);
    line_.play(pcm, std::move(played));
    return true;
}

class SamplePipe::EndBackend : public AudioBackend {
public:
    EndBackend(Line& in, Line& out) : in_(in), out_(out) {}
    bool configureSession(const AudioSessionSettings&) override {
        ++configurations;
        return true;
    }
    std::unique_ptr<AudioInput> createInput() override {
        // The failure flag is read at creation, so a later change affects only inputs made
        // afterwards.
        return std::make_unique<PipeInput>(in_, inputFails.load());
    }
    std::unique_ptr<AudioOutput> createOutput() override {
        return std::make_unique<PipeOutput>(out_, in_, outputFails.load());
    }

    std::atomic<bool> inputFails{false};
    std::atomic<bool> outputFails{false};
    std::atomic<int> configurations{0};

private:
    Line& in_;
    Line& out_;
};

// The backends hold references to the lines, so the lines must be created first. Each line is one
// end's input and the other end's output.
SamplePipe::SamplePipe()
    : toDevice_(std::make_unique<Line>()), toPhone_(std::make_unique<Line>()),
      phone_(std::make_unique<EndBackend>(*toPhone_, *toDevice_)),
      device_(std::make_unique<EndBackend>(*toDevice_, *toPhone_)) {}

SamplePipe::~SamplePipe() = default;

AudioBackend& SamplePipe::phone() {
    return *phone_;
}

AudioBackend& SamplePipe::device() {
    return *device_;
}

// Cues belong to the sending end: those set for Phone shape what the device captures.
void SamplePipe::setCues(End from, const Cues& cues) {
    (from == End::Phone ? toDevice_ : toPhone_)->setCues(cues);
}

void SamplePipe::setPhoneInputFails(bool fails) {
    phone_->inputFails.store(fails);
}

void SamplePipe::setPhoneOutputFails(bool fails) {
    phone_->outputFails.store(fails);
}

int SamplePipe::sessionConfigurations() const {
    return phone_->configurations.load();
}

} // namespace zorv
