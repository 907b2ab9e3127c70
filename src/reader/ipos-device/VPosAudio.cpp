/*
 * Sends frames to the reader as sound and turns captured sound back into reply frames. A write is
 * queued, encoded by the codec and played by the playback loop; once the modem reports the message
 * as sent, a receive loop is queued that passes decoded bytes to the collector and a whole frame
 * to the base class buffer. Capture decoding, playback and the exchange itself run on separate
 * serial queues and meet through atomics and one condition variable. `open` must have succeeded
 * first: a write on a closed link only raises the quit flag.
 */
#include "reader/ipos-device/VPosAudio.h"

#include "platform/foundation/Log.h"
#include "reader/ipos-device/Packet.h"

namespace zorv::ipos {

VPosAudio::Busy::Busy(VPosAudio& audio) : audio_(audio) {
    audio_.busy_.fetch_add(1);
}

// The count drops before the wake, so a `close` sleeping on `busy_ == 0` sees the new value when
// it looks again.
VPosAudio::Busy::~Busy() {
    audio_.busy_.fetch_sub(1);
    audio_.poke();
}

// Created with new and never deleted, so its queues are not torn down with the other statics at
// process exit.
VPosAudio& VPosAudio::getInstance() {
    static VPosAudio* instance = new VPosAudio(AudioBackend::shared(), AudioModem::shared());
    return *instance;
}

VPosAudio::VPosAudio(AudioBackend& backend, AudioModem& modem)
    : backend_(backend), modem_(modem), codec_(modem) {
    codec_.Mobile_SetDebug(0);
}

VPosAudio::~VPosAudio() {
    close();
    isPlaying.store(false);
    poke();
}

// The token sits behind a shared pointer: copies of the closure count once, and the count falls
// when the last copy is destroyed.
void VPosAudio::post(SerialQueue& queue, std::function<void()> task) {
    // Counted from the moment it is queued, so `close` never finds a task
    // that is about to start.
    queue.async([token = std::make_shared<Busy>(*this), task = std::move(task)] { task(); });
}

// The empty locked section matters: a waiter holds `waitMutex_` from its check until it sleeps, so
// the notify cannot fall in between and be lost. Callers change the state first, then call this.
void VPosAudio::poke() {
    { std::lock_guard guard(waitMutex_); }
    wake_.notify_all();
}

// The timing is copied before `waitMutex_` is taken, so the base class mutex is not requested
// inside it. `ready` must not call `poke`, which takes the same mutex.
bool VPosAudio::wait(qint64 ms, const std::function<bool()>& ready) {
    const IPosTiming t = timing();
    std::unique_lock lock(waitMutex_);
    return t.clock->waitFor(lock, wake_, ms, ready);
}

void VPosAudio::open() {
    std::lock_guard link(linkMutex_);
    if (isOpen.load())
        return;
    backend_.configureSession(AudioSessionSettings());
    // The condition is never true, so this is a plain pause for the whole settle time.
    wait(timing().audioSettleMs, [] { return false; });
    collector_.reset();
    codec_.Mobile_Init();
    if (!StartRecord()) {
        // No capture means no reader can be heard: the link stays down and
        // the waiting connect ends now.
        setNeedQuit(true);
        linkStateChanged();
        return;
    }
    {
        std::lock_guard guard(ioMutex_);
        output_ = backend_.createOutput();
    }
    writeQuitFlag.store(false);
    isWrite.store(false);
    needConfig.store(true);
    // Set before the loop is queued: `PlayDataAfterEncode` tests it on entry and would end at
    // once.
    isPlaying.store(true);
    post(catch_play_queue, [this] { PlayDataAfterEncode(); });
    isOpen.store(true);
    setNeedQuit(false);
    linkStateChanged();
}

void VPosAudio::close() {
    // The facade closes from its queue and from route changes at once.
    std::lock_guard link(linkMutex_);
    // Both quit flags go up before the audio stops, so a pending command and the send and receive
    // loops give up instead of waiting for sound that will not come.
    setNeedQuit(true);
    writeQuitFlag.store(true);
    StopRecord();
    stopPlayAudio();
    isPlaying.store(false);
    isOpen.store(false);
    needConfig.store(true);
    poke();
    // A loop that closes its own link still holds its busy token, so waiting here for a count of 0
    // could not succeed before the time limit.
    const bool onOwnQueue =
        record_queue.isCurrent() || catch_play_queue.isCurrent() || catch_record_queue.isCurrent();
    if (!onOwnQueue) {
        const bool ended = wait(timing().audioCloseWaitMs, [this] { return busy_.load() == 0; });
        // Decoding tasks are queued without a busy token; this empty task returns once those
        // queued before it have run, so none touches the modem during the wipe.
        record_queue.sync([] {});
        if (ended) {
            // The loops are gone: nothing writes these any more.
            collector_.reset();
            modem_.wipe();
        } else {
            zlog(LogArea::IPos) << "[VPosAudio] loops still running at close";
        }
    }
    linkStateChanged();
}

void VPosAudio::write(const QByteArray& bytes) {
    // `fetch_add` gives the old value, so the first write is generation 1, the value the counter
    // now holds. A second write makes it 2, and the receive loop of generation 1 leaves. It has
    // to: sending and receiving share one serial queue, and the new frame cannot start until that
    // loop returns.
    const quint64 generation = writesPosted_.fetch_add(1) + 1;
    poke();
    post(play_queue, [this, bytes, generation] { PlayDataBeforeEncode(bytes, generation); });
}

// --- capture ---

bool VPosAudio::StartRecord() {
    std::lock_guard guard(ioMutex_);
    if (isRecording.load())
        return true;
    input_ = backend_.createInput();
    // Set before `start`, because the callback drops buffers while it is false.
    isRecording.store(true);
    const bool started = input_ && input_->start([this](const QByteArray& buffer) {
        if (buffer.isEmpty() || !isRecording.load())
            return;
        // A copy of its own for the decoding thread.
        record_queue.async([this, samples = QByteArray(buffer.constData(), buffer.size())] {
            codec_.Mobile_Decode_Audio(samples);
            // Counted after decoding, so a receive loop that sees the number change finds the
            // result already in the codec.
            decoded_.fetch_add(1);
            poke();
        });
    });
    if (!started) {
        zlog(LogArea::IPos) << "[VPosAudio] capture did not start:"
                            << (input_ ? input_->errorString() : QStringLiteral("no input"));
        isRecording.store(false);
        input_.reset();
    }
    return started;
}

void VPosAudio::StopRecord() {
    std::unique_ptr<AudioInput> input;
    {
        // The flag drops first, so late buffers are ignored, and the input is moved out so that
        // `ioMutex_` is not held for as long as stopping takes.
        std::lock_guard guard(ioMutex_);
        isRecording.store(false);
        input = std::move(input_);
    }
    if (input)
        input->stop();
}

// --- playback ---

void VPosAudio::PlayDataAfterEncode() {
    while (isPlaying.load()) {
        const QByteArray wave = codec_.Mobile_Pull_Audio_Data();
        if (wave.isEmpty()) {
            // A wake does not shorten this pause while playing goes on, so a new waveform may wait
            // up to `audioPlayIdleMs` before it is fetched.
            wait(timing().audioPlayIdleMs, [this] { return !isPlaying.load(); });
            continue;
        }
        startPlayAudio(wave);
        // One waveform at a time: the next waits for this one to have played.
        wait(timing().audioCloseWaitMs,
             [this] { return !nowISWavOuting.load() || !isPlaying.load(); });
        // Covers a wait that ran out without the completion callback; a flag left set would keep
        // the receive loop from reading.
        nowISWavOuting.store(false);
    }
}

void VPosAudio::startPlayAudio(const QByteArray& wave) {
    // Set before `play`, since the completion callback may run before `play` returns; set
    // afterwards, it could overwrite that callback's false.
    nowISWavOuting.store(true);
    std::lock_guard guard(ioMutex_);
    const bool playing = output_ && output_->play(wave, [this] {
        nowISWavOuting.store(false);
        poke();
    });
    if (!playing) {
        zlog(LogArea::IPos) << "[VPosAudio] playback did not start:"
                            << (output_ ? output_->errorString() : QStringLiteral("no output"));
        nowISWavOuting.store(false);
        // Nothing can reach the reader: the link is down and the exchange
        // ends now rather than after its time-outs.
        writeQuitFlag.store(true);
        isOpen.store(false);
        setNeedQuit(true);
        linkStateChanged();
        poke();
    }
}

void VPosAudio::stopPlayAudio() {
    std::unique_ptr<AudioOutput> output;
    {
        std::lock_guard guard(ioMutex_);
        output = std::move(output_);
    }
    if (output)
        output->stop();
    // Cleared here so the playback loop does not depend on a stopped output calling back.
    nowISWavOuting.store(false);
    poke();
}

// --- configuration and sending ---

bool VPosAudio::config() {
    const IPosTiming t = timing();
    codec_.Mobile_Init();
    for (int sending = 0; sending < t.audioConfigSendings; ++sending) {
        codec_.Mobile_Para_Cfg(AudioModem::paras[0]);
        configurations_.fetch_add(1);
        poke();
        bool answered = false;
        // The condition ends the wait for a quit as well as for an answer; the two checks after it
        // tell them apart.
        wait(t.audioConfigWindowMs, [&] {
            if (writeQuitFlag.load())
                return true;
            codec_.Mobile_Get_String();
            answered = codec_.Mobile_Pull_Status() == AudioModem::TX_PARA_OK;
            return answered;
        });
        if (writeQuitFlag.load())
            return false;
        if (answered)
            return true;
    }
    zlog(LogArea::IPos) << "[VPosAudio] modem configuration unanswered";
    // `needConfig` stays set after a failure, so the next write tries the configuration again.
    return false;
}

void VPosAudio::PlayDataBeforeEncode(const QByteArray& frame, quint64 generation) {
    isWrite.store(false);
    if (!isOpen.load() || writeQuitFlag.load()) {
        setNeedQuit(true);
        return;
    }
    // A frame over the limit is refused whole, and the quit flag ends the waiting command at once
    // instead of after its time-out.
    if (frame.size() > AudioModem::MaxMessage) {
        zlog(LogArea::IPos) << "[VPosAudio] refused a frame of" << frame.size()
                            << "bytes: the link carries at most" << AudioModem::MaxMessage;
        setNeedQuit(true);
        return;
    }
    if (needConfig.load()) {
        if (!config()) {
            setNeedQuit(true);
            return;
        }
        needConfig.store(false);
    }
    collector_.reset();
    codec_.Mobile_Init();
    codec_.Mobile_Send_Data(frame);
    poke();

    const IPosTiming t = timing();
    bool delivered = false;
    // The first window only waits for the frame already handed over; each later one first asks the
    // modem to continue. Three windows thus mean one send and at most two continuations.
    for (int window = 0; window < t.audioSendWindows && !delivered; ++window) {
        if (window > 0) {
            codec_.Mobile_Continue_Send_Data();
            poke();
        }
        wait(t.audioSendWindowMs, [&] {
            if (writeQuitFlag.load())
                return true;
            codec_.Mobile_Get_String(); // nothing is expected while sending
            delivered = codec_.Mobile_Pull_Status() == AudioModem::TX_DONE;
            return delivered;
        });
        if (writeQuitFlag.load())
            break;
    }
    if (delivered) {
        // Set before the receive loop is queued, because that loop leaves as soon as it finds this
        // false.
        isWrite.store(true);
        codec_.Mobile_Init_Receive();
        poke();
        post(catch_record_queue, [this, generation] { GetRecordDataAfterDecode(generation); });
    } else {
        zlog(LogArea::IPos) << "[VPosAudio] message of" << frame.size() << "bytes not acknowledged";
    }
    setNeedQuit(!delivered);
}

// --- receiving ---

void VPosAudio::endExchange(const char* why) {
    zlog(LogArea::IPos) << "[VPosAudio] receive ended:" << why;
    collector_.reset();
    setNeedQuit(true);
}

// A frame may be spread over several modem reads, so the collector keeps its partial state between
// calls. A failed frame also returns true: the exchange is over, only without a reply.
bool VPosAudio::collect(const QByteArray& bytes) {
    for (char c : bytes) {
        switch (collector_.take(quint8(c))) {
        case AudioFrameCollector::Step::Collecting:
            continue;
        case AudioFrameCollector::Step::Whole:
            appendBuffer(collector_.frame());
            // Bytes beyond the frame belong to nothing.
            collector_.reset();
            return true;
        case AudioFrameCollector::Step::Failed:
            endExchange(collector_.failure());
            return true;
        }
    }
    return false;
}

// Has no overall time limit: it ends on a whole or failed frame, a newer write, a quit or the end
// of capture.
void VPosAudio::GetRecordDataAfterDecode(quint64 generation) {
    const IPosTiming t = timing();
    collector_.reset();
    qint64 idleSince = t.clock->nowMs();
    for (;;) {
        const auto over = [&] {
            return !isRecording.load() || !isWrite.load() || writeQuitFlag.load() ||
                   writesPosted_.load() != generation;
        };
        if (over())
            return;
        // Read before the wait, so audio decoded between this line and the wait already counts as
        // a change and is not slept through.
        const quint64 seen = decoded_.load();
        wait(t.audioReceivePollMs, [&] { return over() || decoded_.load() != seen; });
        if (over())
            return;
        // Time spent playing our own waveform does not count as silence from the reader.
        if (nowISWavOuting.load()) {
            idleSince = t.clock->nowMs();
            continue;
        }
        const QByteArray bytes = codec_.Mobile_Get_String();
        if (!bytes.isEmpty()) {
            idleSince = t.clock->nowMs();
            if (collect(bytes))
                return;
            continue;
        }
        if (t.clock->nowMs() - idleSince >= t.audioReceiveIdleMs) {
            // The reader went quiet: ask again from the cell expected next.
            codec_.Mobile_Continue_Receive();
            poke();
            // Restarted so that the next request comes only after another full idle period.
            idleSince = t.clock->nowMs();
        }
    }
}

} // namespace zorv::ipos
