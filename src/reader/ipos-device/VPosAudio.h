#pragma once

#include "platform/audio/AudioIO.h"
#include "platform/foundation/Dispatch.h"
#include "reader/ipos-device/AudioCodec.h"
#include "reader/ipos-device/AudioFrameCollector.h"
#include "reader/ipos-device/Vpos.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zorv::ipos {

// The reader on the headset jack: records its signal all the time, decodes
// it through the modem, plays the modem's waveforms, and turns one frame into
// one modem message and one received message into one frame. Waits that were
// polls sleep on a condition that decoded audio, a played waveform, a new
// write and `close` all signal, bounded by the timing record's limits.
class VPosAudio : public Vpos {
public:
    // The process-wide instance, on the platform's audio and the shared modem.
    static VPosAudio& getInstance();

    VPosAudio(AudioBackend& backend, AudioModem& modem);
    ~VPosAudio() override;
    VPosAudio(const VPosAudio&) = delete;
    VPosAudio& operator=(const VPosAudio&) = delete;

    void open() override;
    void close() override;
    bool isConnected() const override { return isOpen.load(); }
    void write(const QByteArray& bytes) override;

    bool configurationPending() const { return needConfig.load(); }
    int configurationsSent() const { return configurations_.load(); }
    AudioCodec& codec() { return codec_; }

private:
    // Counts a loop or procedure in flight so `close` can wait for it.
    class Busy {
    public:
        explicit Busy(VPosAudio& audio);
        ~Busy();

    private:
        VPosAudio& audio_;
    };

    bool StartRecord();
    void StopRecord();
    void PlayDataAfterEncode();
    void startPlayAudio(const QByteArray& wave);
    void stopPlayAudio();
    bool config();
    void PlayDataBeforeEncode(const QByteArray& frame, quint64 generation);
    void GetRecordDataAfterDecode(quint64 generation);
    // Feeds received bytes to the frame collector; true when the exchange is over.
    bool collect(const QByteArray& bytes);
    void endExchange(const char* why);

    // Runs `task` on `queue`, counted as in flight until it has run.
    void post(SerialQueue& queue, std::function<void()> task);
    // Wakes every wait; `wait` sleeps until `ready` or `ms` have passed.
    void poke();
    bool wait(qint64 ms, const std::function<bool()>& ready);

    AudioBackend& backend_;
    AudioModem& modem_;
    AudioCodec codec_;

    std::atomic<bool> isOpen{false};
    std::atomic<bool> needConfig{true};
    std::atomic<bool> isWrite{false};
    std::atomic<bool> isRecording{false};
    std::atomic<bool> isPlaying{false};
    std::atomic<bool> nowISWavOuting{false};
    std::atomic<bool> writeQuitFlag{false};
    std::atomic<quint64> writesPosted_{0};
    std::atomic<quint64> decoded_{0};
    std::atomic<int> busy_{0};
    std::atomic<int> configurations_{0};

    // One open or close at a time.
    std::mutex linkMutex_;
    std::mutex waitMutex_;
    std::condition_variable wake_;

    std::mutex ioMutex_;
    std::unique_ptr<AudioInput> input_;
    std::unique_ptr<AudioOutput> output_;

    // Receive loop only.
    AudioFrameCollector collector_;

    // Last: their threads stop before the state they use goes.
    SerialQueue record_queue{"zorv.pos.aurecqueue"};
    SerialQueue catch_play_queue{"zorv.pos.aucatplyqueue"};
    SerialQueue catch_record_queue{"zorv.pos.aucatrecqueue"};
    SerialQueue& play_queue = catch_record_queue;
};

} // namespace zorv::ipos
