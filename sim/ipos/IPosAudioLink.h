#pragma once

#include "platform/audio/AudioIO.h"
#include "platform/foundation/Dispatch.h"
#include "reader/ipos-device/ModemCell.h"
#include "reader/ipos-device/ModemWave.h"
#include "sim/ipos/IPosSimLink.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace zorv::sim {

// A reader's audio jack: the reader's half of the modem on the device end of
// an audio backend (a sample pipe in tests). It decodes the phone's 4- and
// 8-sample pulses, acknowledges the phone's cells, answers configuration and
// management cells, and sends the reader's bytes in bursts from the number
// each data request names, with pulses of its own widths.
class IPosAudioLink : public IPosSimLink {
public:
    struct Settings {
        int zeroSamples = 6; // the phone reads 2-9 as 0
        int oneSamples = 12; // and 10-16 as 1
    };
    // Misbehaviour, applied to the cells the reader sends next.
    struct Cues {
        int dropCells = 0;    // data cells never sent
        int corruptCells = 0; // data cells sent with a wrong check byte
        bool withholdAcks = false;
        bool ignoreConfig = false;
        int pauseSamples = 0; // silence in the middle of the next reply
    };

    IPosAudioLink(AudioBackend& device, const Settings& settings);
    explicit IPosAudioLink(AudioBackend& device) : IPosAudioLink(device, Settings()) {}
    ~IPosAudioLink() override;

    void attachReader(Sink fromPhone) override;
    void detachReader() override;
    void toPhone(const QByteArray& bytes) override;

    void setCues(const Cues& cues);
    int configurationsSeen() const { return configs_.load(); }
    int acksSent() const { return acks_.load(); }
    int dataRequestsSeen() const { return requests_.load(); }
    int badCells();

private:
    // Reader thread only.
    void decode(const QByteArray& samples);
    void onCell(const quint8* slot);
    void sendManagement(quint8 type, quint8 argument);
    void sendReplyFrom(quint8 sn);
    void play(const quint8* cells, int bytes, int pauseSamples = 0);

    AudioBackend& device_;
    const Settings settings_;
    std::unique_ptr<AudioInput> input_;
    std::unique_ptr<AudioOutput> output_;

    std::mutex mutex_;
    Sink fromPhone_;
    Cues cues_;

    std::atomic<int> configs_{0};
    std::atomic<int> acks_{0};
    std::atomic<int> requests_{0};

    // Reader thread only.
    std::array<quint8, 254 * ipos::CellSlotSize> ringSlots_{};
    ipos::ring_buffer ring_;
    ipos::decoder decoder_;
    ipos::PulseMeter meter_;
    ipos::PulseThresholds thresholds_{2, 6, 12};
    quint8 level_ = 0;
    quint8 rxExpected_ = 0;
    int messageBase_ = -1;
    QByteArray reply_;
    int pendingRequest_ = -1;

    SerialQueue queue_{"zorv.sim.ipos.audio"};
};

} // namespace zorv::sim
