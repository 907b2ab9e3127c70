// Audio modem throughput as a multiple of real time ("realtime" counter:
// seconds of audio handled per second of one core).
#include "reader/ipos-device/AudioModem.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace zorv::ipos;

namespace {
// The last cell takes the remainder: 1,024 bytes make 44 cells of 23 and one of 12, numbered 0 to
// 44.
std::vector<quint8> readerCells(int messageBytes) {
    // Cells as the reader sends them: partial cells of 23 data bytes.
    std::vector<quint8> out;
    quint8 sn = 0;
    for (int left = messageBytes; left > 0; left -= CellPartialMax) {
        std::vector<quint8> cell(CellSize);
        cell_init(cell.data());
        cell[4] = CellCmd::PartialData | CellFlag::Dir;
        cell[5] = sn++;
        cell[6] = quint8(std::min(left, CellPartialMax));
        for (int i = 0; i < cell[6]; ++i)
            cell[std::size_t(7 + i)] = quint8(left + i);
        // Computed last, since a byte changed afterwards would leave the checksum stale.
        cell_set_crc(cell.data());
        out.insert(out.end(), cell.begin(), cell.end());
    }
    return out;
}

// Allocates what pulseWaveBytes asks for, then trims to the length encodePulseWave returns, so
// callers can take size() as the true wave length.
std::vector<quint8> wave(const std::vector<quint8>& bytes, int zero, int one) {
    std::vector<quint8> out(std::size_t(pulseWaveBytes(int(bytes.size()), zero, one)));
    quint8 level = 0;
    out.resize(std::size_t(encodePulseWave(out.data(), int(out.size()), bytes.data(),
                                           int(bytes.size()), zero, one, level)));
    return out;
}

// The rate counter multiplies by the iterations and divides by the time, so pass the samples of
// one iteration, not the total. With 44,100 samples handled in 10 ms, it reads 100.
void setRealtime(benchmark::State& state, double samplesPerIteration) {
    state.counters["realtime"] = benchmark::Counter(samplesPerIteration / 44100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

// The phone decoding the reader's signal (1,024 bytes at 6 and 12 samples).
void BM_PhoneDecode(benchmark::State& state) {
    // Built outside the loop, so encoding stays out of the figure.
    const auto pcm = wave(readerCells(1024), 6, 12);
    AudioModem modem;
    for (auto _ : state) {
        modem.mobile_init();
        modem.mobile_decode_audio(pcm.data(), int(pcm.size()));
        // Drained until NoMore, so the cost of fetching the decoded output is counted too.
        while (modem.mobile_getc() != AudioModem::NoMore) {
        }
    }
    setRealtime(state, double(pcm.size()) / 2);
}
BENCHMARK(BM_PhoneDecode);

// A 1,024-byte message from the reader at the pulse-width limits:
// encoding plus the phone's decoding.
void BM_ReaderToPhone(benchmark::State& state) {
    const int zero = int(state.range(0));
    const int one = int(state.range(1));
    const auto cells = readerCells(1024);
    AudioModem modem;
    double samples = 0;
    for (auto _ : state) {
        // Inside the loop on purpose: encoding is part of this figure.
        const auto pcm = wave(cells, zero, one);
        modem.mobile_init();
        modem.mobile_decode_audio(pcm.data(), int(pcm.size()));
        while (modem.mobile_getc() != AudioModem::NoMore) {
        }
        samples = double(pcm.size()) / 2;
    }
    setRealtime(state, samples);
}
// Zero and one widths in samples, covering each pairing of 2 or 9 with 10 or 16.
BENCHMARK(BM_ReaderToPhone)->Args({2, 10})->Args({9, 16})->Args({2, 16})->Args({9, 10});

// A 1,024-byte message from the phone: every burst encoded, then decoded
// with a reader's thresholds.
void BM_PhoneToReader(benchmark::State& state) {
    std::vector<quint8> message(1024, 0x5A);
    std::vector<quint8> out(MaxBurstWaveBytes);
    // Reused by each iteration's ring; its 254 slots must match the count given to
    // ring_buffer_init.
    std::vector<quint8> storage(254 * CellSlotSize);
    const PulseThresholds reader{2, 6, 12};
    double samples = 0;
    for (auto _ : state) {
        // Modem, ring, decoder and meter start anew each iteration, so no sequence number or
        // half-measured pulse carries over.
        AudioModem modem;
        modem.mobile_init();
        modem.mobile_send_data(message.data(), int(message.size()));
        ring_buffer ring;
        ring_buffer_init(ring, storage.data(), 254, CellSlotSize);
        decoder d;
        decoder_init(d, &ring);
        PulseMeter meter;
        samples = 0;
        // One pass per burst: pull its wave, decode it into the ring, answer with an
        // acknowledgement. A result of zero or less ends the message.
        for (int n; (n = modem.mobile_pull_audio_data(out.data())) > 0;) {
            meter.feed(out.data(), n, [&](qint32 run) {
                const quint8 bit = reader.classify(run);
                // Class 3 stands for no bit, so such a run never reaches the decoder.
                if (bit != 3)
                    feed_bit(d, bit);
            });
            samples += n / 2.0;
            // Acknowledge everything sent so far.
            std::vector<quint8> ack(CellSize);
            cell_init(ack.data());
            ack[4] = CellCmd::Management | CellFlag::Dir | CellFlag::Sn0;
            ack[6] = Mgmt::Ack;
            // Adds the cells just decoded to the sender's number: 5 with 3 cells in the ring gives
            // 8, and the sum wraps at 256. Must be read before the ring is cleared.
            ack[7] = quint8(modem.txState().tx_sn + ring_buffer_available(ring));
            cell_set_crc(ack.data());
            // Emptied so that the next burst's count holds its own cells only.
            ring_buffer_clear(ring);
            // The acknowledgement enters as bytes, not as sound, so no encoding of it is timed.
            modem.mobile_decode_audio_digital(ack.data(), CellSize);
            while (modem.mobile_getc() != AudioModem::NoMore) {
            }
        }
        benchmark::DoNotOptimize(samples);
    }
    setRealtime(state, samples);
}
BENCHMARK(BM_PhoneToReader);

BENCHMARK_MAIN();
