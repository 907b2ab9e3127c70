/*
 * Runs the link layer of the audio modem: messages are cut into numbered cells and encoded as
 * pulse waves, and received samples become bits, then cells, then payload bytes. The sending calls
 * only record what is due; the next pull builds one burst from it. Received cells take effect in
 * mobile_getc(), so acknowledgements free sent data only while somebody reads. Public calls that
 * touch this state take mutex_, and the helpers they share expect it to be held.
 */
#include "reader/ipos-device/AudioModem.h"

#include <cstring>

namespace zorv::ipos {

// Rows in the layout mobile_para_cfg() takes: seven bytes for the reader, then three pulse
// thresholds used on this side.
const std::array<std::array<quint8, 10>, 3> AudioModem::paras = {{
    {0x09, 0x01, 0x12, 0x01, 0x00, 0x80, 0x08, 2, 9, 16},
    {0x09, 0x01, 0x12, 0x01, 0x01, 0x80, 0x08, 2, 9, 16},
    {0x12, 0x01, 0x24, 0x01, 0x00, 0x80, 0x08, 4, 18, 32},
}};

AudioModem::AudioModem() {
    ring_buffer_init(ring_, ringSlots_.data(), RingSlots, CellSlotSize);
    decoder_init(decoder_, &ring_);
}

AudioModem& AudioModem::shared() {
    static AudioModem modem;
    return modem;
}

// Leaves tx_base_sn alone, so the next message still gets numbers from the other half than the
// last one.
void AudioModem::mobile_init() {
    std::lock_guard guard(mutex_);
    ring_buffer_init(ring_, ringSlots_.data(), RingSlots, CellSlotSize);
    decoder_init(decoder_, &ring_);
    tx_remaining = 0;
    tx_sn = 0;
    tx_sent_end_ = 0;
    req_data_sn = 0xFF;
    rx_expected_sn = 0;
    tx_status = TX_IDLE;
}

bool AudioModem::mobile_send_data(const quint8* data, int length) {
    if (length < 0 || length > MaxMessage)
        return false;
    std::lock_guard guard(mutex_);
    if (length)
        std::memcpy(tx_buffer.data(), data, std::size_t(length));
    tx_remaining = quint16(length);
    // Flipping the top bit numbers each message apart from the one before, 0x00 then 0x80 then
    // 0x00, so a late acknowledgement of the old message releases nothing of the new one.
    tx_base_sn ^= 0x80;
    tx_sn = tx_base_sn;
    tx_sent_end_ = tx_sn;
    rx_expected_sn = 0;
    req_data_sn = 0xFF;
    tx_status = TX_PENDING;
    return true;
}

void AudioModem::mobile_continue_send_data() {
    std::lock_guard guard(mutex_);
    // A waiting data request would be pulled ahead of the burst, so it is dropped.
    req_data_sn = 0xFF;
    tx_status = TX_PENDING;
}

void AudioModem::mobile_para_cfg(const quint8* ten) {
    std::lock_guard guard(mutex_);
    std::memcpy(para_cfg_bytes.data(), ten, 7);
    thresholds_ = {ten[7], ten[8], ten[9]};
    tx_base_sn = 0;
    // With TX_PENDING the next pull would build a data burst instead of the configuration. The
    // reader's answer turns this into TX_PARA_OK.
    tx_status = TX_SENT;
    req_data_sn = 0xFF;
    para_cfg_pending = true;
}

void AudioModem::mobile_mgr_cmd(const quint8* data, int length) {
    std::lock_guard guard(mutex_);
    // A longer command is cut to what one partial cell holds; a length of zero queues nothing.
    const int n = qBound(0, length, CellPartialMax);
    if (n)
        std::memcpy(mgr_cmd_bytes.data(), data, std::size_t(n));
    tx_base_sn = 0;
    tx_status = TX_SENT;
    req_data_sn = 0xFF;
    mgr_cmd_len = quint8(n);
}

// Works on copies of the remaining count and number, so the same cells can be built again until
// the reader acknowledges them.
int AudioModem::cell_make_data_frame(quint8* out) {
    quint16 remaining = tx_remaining;
    quint8 sn = tx_sn;
    const quint8* source = tx_buffer.data();
    quint8* cell = out;
    for (int i = 0; i < MaxBurstCells; ++i) {
        // The first cell is built even with nothing remaining, so an empty message still sends
        // one.
        if (i > 0 && remaining == 0)
            break;
        const bool partial = remaining <= CellPartialMax;
        cell_init(cell);
        source = cell_set_data(cell, source, remaining);
        cell_set_sn(cell, sn);
        if (i == 0)
            cell_set_cmd_reset_peer(cell);
        if (remaining == 0 || i == MaxBurstCells - 1)
            cell_set_cmd_ack_req(cell);
        // The CRC goes on last, after the flags and number it has to match.
        cell_set_crc(cell);
        cell += CellSize;
        ++sn;
        if (partial)
            break;
    }
    // One past the last cell built: three cells from 0x80 leave 0x83, the highest acknowledgement
    // accepted.
    tx_sent_end_ = sn;
    return int(cell - out);
}

// Hands out one item per pull: a data request first, then a message burst, the configuration, and
// a management command. Each is marked as taken when built, so it goes out once unless queued
// again; 0xFF in req_data_sn means no request.
int AudioModem::pullDigitalLocked(quint8* out) {
    if (req_data_sn != 0xFF) {
        const int n = cell_make_data_request(out, req_data_sn);
        rx_expected_sn = req_data_sn;
        req_data_sn = 0xFF;
        return n;
    }
    if (tx_status == TX_PENDING) {
        const int n = cell_make_data_frame(out);
        rx_expected_sn = 0;
        tx_status = TX_SENT;
        return n;
    }
    if (para_cfg_pending) {
        para_cfg_pending = false;
        return cell_make_para_cfg(out, para_cfg_bytes.data());
    }
    if (mgr_cmd_len) {
        const int n = cell_make_mgr_cmd(out, mgr_cmd_bytes.data(), mgr_cmd_len);
        mgr_cmd_len = 0;
        return n;
    }
    return 0;
}

int AudioModem::mobile_pull_audio_digital_data(quint8* out) {
    std::lock_guard guard(mutex_);
    return pullDigitalLocked(out);
}

int AudioModem::mobile_pull_audio_data(quint8* out) {
    std::lock_guard guard(mutex_);
    const int n = pullDigitalLocked(scratch_.data());
    if (n == 0)
        return 0;
    return encodePulseWave(out, MaxBurstWaveBytes, scratch_.data(), n, 4, 8, wave_level);
}

int AudioModem::mobile_encode_wave(quint8* out, int capacity, const quint8* bytes, int n) {
    std::lock_guard guard(mutex_);
    return encodePulseWave(out, capacity, bytes, n, 4, 8, wave_level);
}

void AudioModem::mobile_init_receive() {
    std::lock_guard guard(mutex_);
    rx_expected_sn = 0;
    req_data_sn = 0;
}

void AudioModem::mobile_conntinue_receive() {
    std::lock_guard guard(mutex_);
    req_data_sn = rx_expected_sn;
}

void AudioModem::mobile_decode_audio(const quint8* samples, int byteLength) {
    std::lock_guard guard(mutex_);
    meter_.feed(samples, byteLength, [this](qint32 run) {
        // A class of 3 carries no bit and is left out.
        const quint8 bit = thresholds_.classify(run);
        if (bit != 3)
            feed_bit_locked(bit);
    });
}

void AudioModem::mobile_decode_audio_digital(const quint8* bytes, int length) {
    std::lock_guard guard(mutex_);
    // Bits go in lowest first: 0x01 feeds a 1, then seven 0s.
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < 8; ++k)
            feed_bit_locked((bytes[i] >> k) & 1);
}

void AudioModem::mobile_feed_one_bit(quint8 bit) {
    std::lock_guard guard(mutex_);
    feed_bit_locked(bit);
}

quint8 AudioModem::new_analyze(qint32 run) {
    std::lock_guard guard(mutex_);
    return thresholds_.classify(run);
}

void AudioModem::mobile_process_one_frame(qint32 run) {
    std::lock_guard guard(mutex_);
    const quint8 bit = thresholds_.classify(run);
    if (bit != 3)
        feed_bit_locked(bit);
}

quint8 AudioModem::mobile_pull_status() {
    std::lock_guard guard(mutex_);
    return tx_status;
}

bool AudioModem::mobile_handle_cmd_sn(const quint8* slot) {
    const quint8 flag = slot[0];
    if (!(flag & CellFlag::Dir) || slot[1] != rx_expected_sn)
        return false;
    // A partial cell claiming more than it can hold is malformed: dropping it
    // before it counts makes the reader send it again.
    if (!cellpayload_is_data(slot) && !cellpayload_is_management(slot) && slot[2] > CellPartialMax)
        return false;
    // A cell flagged Sn0 is accepted without moving the expected number on.
    if (!(flag & CellFlag::Sn0))
        ++rx_expected_sn;
    if (flag & CellFlag::ResetPeer) {
        tx_remaining = 0;
        tx_sn = tx_base_sn;
    }
    return true;
}

void AudioModem::mobile_handle_management_cell(const quint8* slot) {
    switch (slot[2]) {
    case Mgmt::Ack:
        mobile_clear_tx_buff(slot[3]);
        break;
    case Mgmt::ParaCfg:
        tx_status = TX_PARA_OK;
        break;
    case Mgmt::Cmd:
        tx_status = TX_MGR_OK;
        break;
    default:
        break;
    }
}

// Moves the rest to the front, so tx_buffer keeps starting with the cell numbered tx_sn.
void AudioModem::mobile_release_one_cell() {
    if (tx_remaining == 0)
        return;
    ++tx_sn;
    if (tx_remaining > CellPartialMax) {
        tx_remaining = quint16(tx_remaining - CellPayloadSize);
        std::memmove(tx_buffer.data(), tx_buffer.data() + CellPayloadSize, tx_remaining);
    } else {
        tx_remaining = 0;
    }
}

// Takes the number of the first cell the reader still lacks. With tx_sn 0x80 and tx_sent_end_
// 0x83, 0x82 releases two cells, while 0x02 has the other top bit and releases none. The status is
// set either way, so unacknowledged bytes make the burst due again.
void AudioModem::mobile_clear_tx_buff(quint8 next) {
    // Only cells a burst has carried can be acknowledged.
    if (!((tx_sn ^ next) & 0x80) && tx_sn < next && next <= tx_sent_end_) {
        for (int n = next - tx_sn; n > 0; --n)
            mobile_release_one_cell();
    }
    tx_status = tx_remaining > 0 ? TX_PENDING : TX_DONE;
}

quint16 AudioModem::mobile_getc() {
    std::lock_guard guard(mutex_);
    quint8* slot = decoder_pull_cell(decoder_);
    if (!slot)
        return NoMore;
    quint8& pos = decoder_.read_pos;
    // Position 0 is a fresh cell, checked once before its bytes are read; CellSlotSize marks a
    // cell as used up.
    if (pos == 0) {
        if (!mobile_handle_cmd_sn(slot)) {
            pos = CellSlotSize;
            return Skipped;
        }
        pos = 2;
    }
    if (cellpayload_is_management(slot)) {
        mobile_handle_management_cell(slot);
        pos = CellSlotSize;
        return Skipped;
    }
    if (cellpayload_is_data(slot))
        return slot[pos++];
    // In a partial cell slot[2] counts the bytes left. A count of 2 yields slot[3], then slot[4],
    // and the next call returns NoMore.
    if (slot[2] == 0) {
        pos = CellSlotSize;
        return NoMore;
    }
    --slot[2];
    ++pos;
    return slot[pos];
}

// Zeroes the buffers that held message bytes and drops what was queued. Sequence numbers and
// thresholds stay.
void AudioModem::wipe() {
    std::lock_guard guard(mutex_);
    ringSlots_.fill(0);
    tx_buffer.fill(0);
    scratch_.fill(0);
    mgr_cmd_bytes.fill(0);
    ring_buffer_init(ring_, ringSlots_.data(), RingSlots, CellSlotSize);
    decoder_init(decoder_, &ring_);
    tx_remaining = 0;
    tx_status = TX_IDLE;
    req_data_sn = 0xFF;
    mgr_cmd_len = 0;
    para_cfg_pending = false;
}

AudioModem::TxState AudioModem::txState() {
    std::lock_guard guard(mutex_);
    return {tx_remaining, tx_sn, tx_base_sn, tx_status, rx_expected_sn, req_data_sn};
}

PulseThresholds AudioModem::thresholds() {
    std::lock_guard guard(mutex_);
    return thresholds_;
}

int AudioModem::decoder_collect_stats(quint8* buffer, int position) {
    std::lock_guard guard(mutex_);
    // Qualified because the bare name would find this member, not the free function.
    return zorv::ipos::decoder_collect_stats(decoder_, buffer, position);
}

} // namespace zorv::ipos
