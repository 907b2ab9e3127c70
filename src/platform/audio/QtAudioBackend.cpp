/*
 * Captures and plays through Qt Multimedia, with each input and output owning a thread on which
 * its Qt audio objects are made and used. Calls from outside are passed to that thread and wait
 * for it, so start, stop and play must not be called from a sink or played callback of the same
 * object. Captured bytes are gathered into fixed-size buffers, and playback ends in finish, which
 * releases the stream and runs the callback. The route class compares the default output's name
 * before and after a device change.
 */
#include "platform/audio/QtAudioBackend.h"

#include "platform/foundation/Log.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>
#include <QThread>

namespace zorv {

std::unique_ptr<AudioBackend> makePlatformAudioBackend() {
    return std::make_unique<QtAudioBackend>();
}

namespace {
QAudioFormat pcmFormat() {
    QAudioFormat f;
    f.setSampleRate(PcmSampleRate);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// A thread with an event loop on which the audio objects live.
class AudioThread {
public:
    AudioThread(const char* name) {
        thread_.setObjectName(QString::fromLatin1(name));
        thread_.start();
        context_.moveToThread(&thread_);
    }
    // The event loop must have ended before the members are destroyed, since context_ belongs to
    // that thread.
    ~AudioThread() {
        thread_.quit();
        thread_.wait();
    }
    // Blocks until fn has run on the audio thread, which lets callers pass lambdas that capture
    // their locals by reference. Called from the audio thread itself it would deadlock.
    template <typename Fn> void run(Fn&& fn) {
        QMetaObject::invokeMethod(&context_, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }
    QObject* context() { return &context_; }

private:
    QThread thread_;
    QObject context_;
};

class QtInput : public AudioInput {
public:
    ~QtInput() override { stop(); }

    bool start(Sink sink) override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            error_ = QStringLiteral("no capture device");
            return false;
        }
        if (!device.isFormatSupported(pcmFormat())) {
            error_ = QStringLiteral("capture device refuses 16-bit mono 44100 Hz");
            return false;
        }
        thread_ = std::make_unique<AudioThread>("zorv.audio.in");
        bool ok = false;
        thread_->run([&] {
            source_ = new QAudioSource(device, pcmFormat());
            // Room for four capture buffers: 397 frames of 2 bytes, times 4, is 3176 bytes.
            source_->setBufferSize(pcmFramesFor(PcmBufferSeconds) * PcmBytesPerFrame * 4);
            QIODevice* io = source_->start();
            ok = io && source_->error() == QAudio::NoError;
            if (!ok)
                return;
            QObject::connect(io, &QIODevice::readyRead, thread_->context(), [this, io, sink] {
                pending_.append(io->readAll());
                // A read can bring any amount, so the remainder waits for the next signal: 2000
                // bytes give two buffers of 794 and leave 412.
                const qsizetype size = pcmFramesFor(PcmBufferSeconds) * PcmBytesPerFrame;
                while (pending_.size() >= size) {
                    sink(pending_.left(size));
                    pending_.remove(0, size);
                }
            });
        });
        if (!ok) {
            error_ = QStringLiteral("capture did not start");
            stop();
        }
        return ok;
    }

    void stop() override {
        if (!thread_)
            return;
        // The source is deleted on its own thread. This call waits its turn there, so a sink call
        // in progress is over before the source goes.
        thread_->run([this] {
            if (source_) {
                source_->stop();
                delete source_;
                source_ = nullptr;
            }
            pending_.clear();
        });
    }
    QString errorString() const override { return error_; }

private:
    // Made once there is a device to capture from.
    std::unique_ptr<AudioThread> thread_;
    QAudioSource* source_ = nullptr;
    QByteArray pending_;
    QString error_;
};

class QtOutput : public AudioOutput {
public:
    ~QtOutput() override { stop(); }

    bool play(const QByteArray& pcm, Played played) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        // Checked before anything is touched, so a refused device leaves a running playback alone.
        if (device.isNull() || !device.isFormatSupported(pcmFormat())) {
            error_ = QStringLiteral("no playback device for 16-bit mono 44100 Hz");
            return false;
        }
        if (!thread_)
            thread_ = std::make_unique<AudioThread>("zorv.audio.out");
        bool ok = false;
        thread_->run([&] {
            // Ends the previous playback first, so its callback runs before the new one is stored.
            finish();
            buffer_ = new QBuffer;
            buffer_->setData(pcm);
            buffer_->open(QIODevice::ReadOnly);
            sink_ = new QAudioSink(device, pcmFormat());
            played_ = std::move(played);
            QObject::connect(sink_, &QAudioSink::stateChanged, thread_->context(),
                             [this](QAudio::State s) {
                                 if (s == QAudio::IdleState || s == QAudio::StoppedState)
                                     finish();
                             });
            sink_->start(buffer_);
            // start may change the state at once and so run finish, which clears sink_; hence the
            // null test.
            ok = sink_ && sink_->error() == QAudio::NoError;
        });
        return ok;
    }

    void stop() override {
        if (thread_)
            thread_->run([this] { finish(); });
    }
    QString errorString() const override { return error_; }

private:
    // Audio thread only.
    void finish() {
        if (sink_) {
            QAudioSink* s = sink_;
            // Cleared and disconnected before stop, whose state change would otherwise call finish
            // again.
            sink_ = nullptr;
            s->disconnect();
            s->stop();
            // finish may be running inside a signal of this very sink, so the deletion is left to
            // the event loop.
            s->deleteLater();
        }
        delete buffer_;
        buffer_ = nullptr;
        // Taken out of the member before the call, so each callback runs once. A moved-from
        // std::function has an unspecified value, hence the explicit reset.
        if (auto fn = std::move(played_)) {
            played_ = nullptr;
            fn();
        }
    }

    std::unique_ptr<AudioThread> thread_;
    QAudioSink* sink_ = nullptr;
    QBuffer* buffer_ = nullptr;
    Played played_;
    QString error_;
};
} // namespace

bool QtAudioBackend::configureSession(const AudioSessionSettings& settings) {
    // Qt opens devices per stream; the session's wishes are checked against
    // the format each stream asks for.
    return settings.sampleRate == PcmSampleRate && settings.inputChannels == 1 &&
           settings.outputChannels == 1;
}

std::unique_ptr<AudioInput> QtAudioBackend::createInput() {
    return std::make_unique<QtInput>();
}

std::unique_ptr<AudioOutput> QtAudioBackend::createOutput() {
    return std::make_unique<QtOutput>();
}

// last_ starts as the present route, so only a later difference is reported.
MediaDevicesAudioRoute::MediaDevicesAudioRoute() : last_(currentRoute()) {
    auto* devices = new QMediaDevices(this);
    QObject::connect(devices, &QMediaDevices::audioOutputsChanged, this,
                     [this] { outputsChanged(); });
}

QString MediaDevicesAudioRoute::currentRoute() const {
    const QAudioDevice out = QMediaDevices::defaultAudioOutput();
    return out.isNull() ? QStringLiteral("Speaker") : out.description();
}

void MediaDevicesAudioRoute::outputsChanged() {
    const QString now = currentRoute();
    if (now == last_)
        return;
    const auto isJack = [](const QString& r) {
        return r.contains(QLatin1String("Headset"), Qt::CaseInsensitive) ||
               r.contains(QLatin1String("Headphone"), Qt::CaseInsensitive);
    };
    // Only a move from a jack name to another kind counts as unplugged: Headset to Speaker does,
    // while any other change of name is reported as plugged.
    const bool unplugged = isJack(last_) && !isJack(now);
    last_ = now;
    notify({unplugged ? AudioRouteChange::Kind::Unplugged : AudioRouteChange::Kind::Plugged, now});
}

} // namespace zorv
