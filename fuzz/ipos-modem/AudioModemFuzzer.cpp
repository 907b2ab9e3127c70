// Feeds arbitrary input to the audio link's receive side: as samples in
// capture buffers of varying (odd) size to the phone's modem, as bits to its
// cell decoder, and as samples through a reader's pulse meter and cell
// decoder. Every byte handed out must come from a cell in the ring.
#include "platform/foundation/Log.h"
#include "reader/ipos-device/AudioModem.h"

#include <array>
#include <cstdlib>

using namespace zorv;
using namespace zorv::ipos;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int piece = 1 + data[0] % 97;
    const bool asBits = data[1] & 1;
    data += 2;
    size -= 2;

    static AudioModem modem;
    modem.mobile_init();
    modem.mobile_para_cfg(AudioModem::paras[data[0] % 3].data());
    if (asBits) {
        for (size_t i = 0; i < size; ++i)
            modem.mobile_feed_one_bit(data[i] % 3);
    } else {
        for (size_t at = 0; at < size; at += size_t(piece))
            modem.mobile_decode_audio(data + at, int(std::min(size - at, size_t(piece))));
    }
    modem.mobile_init_receive();
    for (int i = 0; i < 254 * 26 + 10; ++i) {
        const quint16 c = modem.mobile_getc();
        if (c == AudioModem::NoMore)
            break;
        if (c > 0xFF && c != AudioModem::Skipped)
            std::abort();
    }
    std::array<quint8, MaxBurstWaveBytes> wave{};
    if (modem.mobile_pull_audio_data(wave.data()) > MaxBurstWaveBytes)
        std::abort();

    // The reader's side: its own thresholds over the same cell decoder.
    static std::array<quint8, 254 * CellSlotSize> storage{};
    ring_buffer ring;
    ring_buffer_init(ring, storage.data(), 254, CellSlotSize);
    decoder d;
    decoder_init(d, &ring);
    PulseMeter meter;
    const PulseThresholds reader{2, 6, 12};
    meter.feed(data, int(size), [&](qint32 run) {
        const quint8 bit = reader.classify(run);
        if (bit != 3)
            feed_bit(d, bit);
    });
    int cells = 0;
    while (get_one_cell(d)) {
        release_one_cell(d);
        if (++cells > 254)
            std::abort();
    }
    return 0;
}
