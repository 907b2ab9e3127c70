#pragma once

#include "reader/ipos-device/ModemCell.h"
#include "reader/ipos-device/ModemWave.h"

#include <array>
#include <mutex>

namespace zorv::ipos {

// The phone's half of the audio link: cuts a message into cells, sends them
// in bursts of eight and releases them as the reader acknowledges; finds the
// reader's cells in the recorded signal, checks them and hands out their
// bytes in sequence. One object is one link: the phone uses `shared()`, tests
// and simulators make their own. Every entry point runs under one mutex, so
// the decoding, playing and sending threads may call in at any time; nothing
// allocates.
class AudioModem {
public:
    static constexpr int MaxMessage = 1024;
    static constexpr int RingSlots = 254;
    static constexpr int MaxBurstCells = 8;
    static constexpr int MaxBurstBytes = MaxBurstCells * CellSize;
    static constexpr quint16 NoMore = 0xFFFF;
    static constexpr quint16 Skipped = 0xEEEE;

    enum TxStatus : quint8 {
        TX_IDLE = 0,
        TX_PENDING = 1,
        TX_SENT = 2,
        TX_DONE = 3,
        TX_PARA_OK = 4,
        TX_MGR_OK = 5,
    };

    // Parameter sets: seven bytes for the reader, then min0, middle01, max1.
    static const std::array<std::array<quint8, 10>, 3> paras;

    // Transmit and sequence state, for inspection.
    struct TxState {
        quint16 tx_remaining;
        quint8 tx_sn;
        quint8 tx_base_sn;
        quint8 tx_status;
        quint8 rx_expected_sn;
        quint8 req_data_sn;
    };

    AudioModem();
    static AudioModem& shared();

    void mobile_init();
    // Refuses a message over 1,024 bytes: returns false and changes nothing.
    bool mobile_send_data(const quint8* data, int length);
    void mobile_continue_send_data();
    void mobile_para_cfg(const quint8* ten);
    void mobile_mgr_cmd(const quint8* data, int length);
    // Next cells due, into `out` (room for MaxBurstBytes); 0 when none.
    int mobile_pull_audio_digital_data(quint8* out);
    // The same as samples, into `out` (room for MaxBurstWaveBytes).
    int mobile_pull_audio_data(quint8* out);
    void mobile_init_receive();
    void mobile_conntinue_receive();
    void mobile_decode_audio(const quint8* samples, int byteLength);
    void mobile_decode_audio_digital(const quint8* bytes, int length);
    void mobile_feed_one_bit(quint8 bit);
    quint8 mobile_pull_status();
    quint16 mobile_getc();

    // Waveform of `n` bytes with the phone's 4- and 8-sample pulses; `out`
    // holds `capacity` bytes. Returns the length, 0 when it does not fit.
    int mobile_encode_wave(quint8* out, int capacity, const quint8* bytes, int n);
    quint8 new_analyze(qint32 run);
    void mobile_process_one_frame(qint32 run);

    // Zeroes every stored byte (messages may hold card data) and starts clean.
    void wipe();

    TxState txState();
    PulseThresholds thresholds();
    int decoder_collect_stats(quint8* buffer, int position);

private:
    void feed_bit_locked(quint8 bit) { feed_bit(decoder_, bit); }
    int pullDigitalLocked(quint8* out);
    int cell_make_data_frame(quint8* out);
    bool mobile_handle_cmd_sn(const quint8* slot);
    void mobile_handle_management_cell(const quint8* slot);
    void mobile_clear_tx_buff(quint8 next);
    void mobile_release_one_cell();

    std::mutex mutex_;
    std::array<quint8, RingSlots * CellSlotSize> ringSlots_{};
    ring_buffer ring_;
    decoder decoder_;
    PulseMeter meter_;
    PulseThresholds thresholds_;
    quint8 wave_level = 0;

    std::array<quint8, MaxMessage> tx_buffer{};
    quint16 tx_remaining = 0;
    quint8 tx_sn = 0;
    quint8 tx_base_sn = 0;
    // One past the last cell a burst has carried: acknowledgements beyond it
    // name cells never sent.
    quint8 tx_sent_end_ = 0;
    quint8 tx_status = TX_IDLE;
    quint8 rx_expected_sn = 0;
    quint8 req_data_sn = 0xFF;
    bool para_cfg_pending = false;
    std::array<quint8, 7> para_cfg_bytes{};
    quint8 mgr_cmd_len = 0;
    std::array<quint8, 24> mgr_cmd_bytes{};
    std::array<quint8, MaxBurstBytes> scratch_{};
};

} // namespace zorv::ipos
