// Feeds arbitrary input to the audio link's receive side: as samples in
// capture buffers of varying (odd) size to the phone's modem, as bits to its
// cell decoder, and as samples through a reader's pulse meter and cell
// decoder. Every byte handed out must come from a cell in the ring.
//
// A third way (control bit 1) plays the input as the reader's cells after
// demodulation: records that become data, partial, management or damaged
// cells, or raw bytes between them, go to the modem's digital decoder; what
// the link layer hands out is gathered into reader frames as the audio
// transport gathers them.
#include "platform/foundation/Log.h"
#include "reader/ipos-device/AudioCodec.h"
#include "reader/ipos-device/AudioFrameCollector.h"
#include "reader/ipos-device/AudioModem.h"
#include "reader/ipos-device/Packet.h"

#include <QByteArray>
#include <array>
#include <cstdlib>

using namespace zorv;
using namespace zorv::ipos;

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

// Gathers frames out of the link layer's bytes as the audio transport does:
// a frame that is whole, or a collection that fails, ends the exchange and
// the rest of those bytes belongs to nothing.
class TransportModel {
public:
    void take(const QByteArray& bytes) {
        for (char c : bytes) {
            fed_.append(c);
            const AudioFrameCollector::Step step = collector_.take(quint8(c));
            if (step == AudioFrameCollector::Step::Collecting)
                continue;
            const qsizetype start = fed_.indexOf(Packet::StartByte);
            // The frame starts at the first start byte, and its own length
            // says where it ends.
            check(start >= 0 && fed_.size() - start >= 3);
            const qsizetype declared = (qsizetype(static_cast<quint8>(fed_.at(start + 1))) << 8 |
                                        static_cast<quint8>(fed_.at(start + 2))) +
                                       4;
            if (step == AudioFrameCollector::Step::Whole) {
                check(declared <= AudioModem::MaxMessage);
                check(collector_.frame() == fed_.mid(start));
                check(fed_.size() - start == declared);
            } else {
                check(declared > AudioModem::MaxMessage && fed_.size() - start == 3);
            }
            collector_.reset();
            fed_.clear();
            return;
        }
        // Still gathering: everything from the first start byte on, nothing before.
        const qsizetype start = fed_.indexOf(Packet::StartByte);
        check(collector_.collected() == (start < 0 ? 0 : fed_.size() - start));
    }

private:
    AudioFrameCollector collector_;
    QByteArray fed_;
};

// Reads the input as the reader's cells, record by record. A record's first
// byte: bits 0-1 a data cell (24 bytes follow), a partial cell (a count byte
// and up to 23 bytes), a management cell (24 bytes) or raw bytes (a count byte
// and that many); bit 2 asks for an acknowledgement; bits 3, 4 and 5 damage
// the cell (wrong direction, wrong number, wrong check byte); bit 6 resets the
// peer; bit 7 lets the transport read what has arrived. Returns whether every
// cell was one
// the link takes in order (no damage, no raw bytes, no ring overflow), and
// fills `expected` with the data the link must then hand out.
bool playCells(AudioModem& modem, AudioCodec& codec, const uint8_t* data, size_t size,
               TransportModel& transport, QByteArray& delivered, QByteArray& expected,
               qsizetype& fedBytes) {
    bool clean = true;
    quint8 sn = 0;
    int cellsSinceDrain = 0;
    const auto drain = [&] {
        // A partial cell ends a read, empty when it holds nothing: only more
        // empty reads than cells fed mean the ring is empty.
        for (int empties = 0, reads = 0; empties <= cellsSinceDrain && reads < 600; ++reads) {
            const QByteArray bytes = codec.Mobile_Get_String();
            check(bytes.size() <= AudioModem::MaxMessage);
            empties = bytes.isEmpty() ? empties + 1 : 0;
            delivered += bytes;
            transport.take(bytes);
        }
        cellsSinceDrain = 0;
    };
    size_t at = 0;
    const auto next = [&]() -> quint8 {
        return at < size ? data[at++] : 0;
    };
    while (at < size) {
        const quint8 h = next();
        const int kind = h & 0x03;
        if (kind == 3) {
            // Raw bytes between cells.
            const int n = next();
            const int taken = int(std::min(size - at, size_t(n)));
            modem.mobile_decode_audio_digital(data + at, taken);
            fedBytes += taken;
            at += size_t(taken);
            cellsSinceDrain += taken / 28 + 1;
            clean = false;
            continue;
        }
        std::array<quint8, CellSize> cell{};
        cell_init(cell.data());
        QByteArray payload;
        bool malformed = false; // the link drops it without counting it
        if (kind == 1) {
            const quint8 n = next();
            cell_set_cmd(cell.data(), CellCmd::PartialData);
            cell[6] = n;
            for (int i = 0; i < std::min<int>(n, CellPartialMax); ++i)
                payload.append(char(cell[std::size_t(7 + i)] = next()));
            malformed = n > CellPartialMax;
        } else {
            cell_set_cmd(cell.data(), kind == 0 ? CellCmd::Data : CellCmd::Management);
            for (int i = 0; i < CellPayloadSize; ++i)
                payload.append(char(cell[std::size_t(6 + i)] = next()));
        }
        const bool management = kind == 2;
        cell[4] |= quint8((h & 0x08 ? 0 : CellFlag::Dir) | (h & 0x04 ? CellFlag::AckReq : 0) |
                          (h & 0x40 ? CellFlag::ResetPeer : 0) | (management ? CellFlag::Sn0 : 0));
        cell_set_sn(cell.data(), quint8(h & 0x10 ? sn + 1 : sn));
        cell_set_crc(cell.data());
        if (h & 0x20)
            cell[30] ^= 0x5A;
        modem.mobile_decode_audio_digital(cell.data(), CellSize);
        fedBytes += CellSize;
        if ((h & 0x38) || malformed) {
            clean = false;
        } else if (!management) {
            expected += payload;
            ++sn;
        }
        if (++cellsSinceDrain > 200)
            clean = false;
        if (h & 0x80)
            drain();
    }
    drain();
    return clean;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int piece = 1 + data[0] % 97;
    const bool asBits = data[1] & 1;
    const bool asCells = data[1] & 2;
    data += 2;
    size -= 2;

    static AudioModem modem;
    modem.mobile_init();
    if (asCells) {
        AudioCodec codec(modem);
        codec.Mobile_Init_Receive();
        TransportModel transport;
        QByteArray delivered;
        QByteArray expected;
        qsizetype fed = 0;
        const bool clean = playCells(modem, codec, data, size, transport, delivered, expected, fed);
        // Cells in order hand out exactly their data; any input hands out at
        // most the payload of the whole cells it could hold.
        if (clean)
            check(delivered == expected);
        check(delivered.size() <= (fed / 28 + 1) * CellPayloadSize);
        return 0;
    }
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
