/*
 * Plays the reader's end of an audio modem. Captured samples are copied onto queue_, measured into
 * pulses, turned into bits and cells, and handled by onCell, which passes message bytes to the
 * sink or answers through play. Reader bytes from toPhone gather in reply_ until a data request
 * asks for them; whichever comes second starts the sending. Decoder and exchange state belong to
 * queue_, while mutex_ guards the sink and the cues.
 */
#include "sim/ipos/IPosAudioLink.h"

#include <vector>

namespace zorv::sim {

using namespace zorv::ipos;

namespace {
constexpr quint8 ReaderManagement = CellCmd::Management | CellFlag::Dir | CellFlag::Sn0;
} // namespace

IPosAudioLink::IPosAudioLink(AudioBackend& device, const Settings& settings)
    : device_(device), settings_(settings) {
    ring_buffer_init(ring_, ringSlots_.data(), 254, CellSlotSize);
    decoder_init(decoder_, &ring_);
}

IPosAudioLink::~IPosAudioLink() {
    detachReader();
}

void IPosAudioLink::attachReader(Sink fromPhone) {
    {
        std::lock_guard guard(mutex_);
        fromPhone_ = std::move(fromPhone);
    }
    // The sink and the output are in place before the input starts, since the first cell decoded
    // may need both.
    output_ = device_.createOutput();
    input_ = device_.createInput();
    input_->start([this](const QByteArray& samples) {
        queue_.async(
            [this, pcm = QByteArray(samples.constData(), samples.size())] { decode(pcm); });
    });
}

// Stops new samples, then waits with an empty block for decoding already queued, and only then
// drops the sink, so bytes captured before the stop can still reach it.
void IPosAudioLink::detachReader() {
    if (input_)
        input_->stop();
    queue_.sync([] {});
    {
        std::lock_guard guard(mutex_);
        fromPhone_ = nullptr;
    }
    input_.reset();
}

void IPosAudioLink::setCues(const Cues& cues) {
    std::lock_guard guard(mutex_);
    cues_ = cues;
}

int IPosAudioLink::badCells() {
    int bad = 0;
    queue_.sync([&] { bad = decoder_.bad_cells; });
    return bad;
}

void IPosAudioLink::toPhone(const QByteArray& bytes) {
    queue_.async([this, copy = QByteArray(bytes.constData(), bytes.size())] {
        reply_.append(copy.constData(), copy.size());
        // A data request came before these bytes; it is answered now, once, from the cell number
        // it named.
        if (pendingRequest_ >= 0) {
            const quint8 sn = quint8(pendingRequest_);
            pendingRequest_ = -1;
            sendReplyFrom(sn);
        }
    });
}

void IPosAudioLink::decode(const QByteArray& samples) {
    meter_.feed(reinterpret_cast<const quint8*>(samples.constData()), int(samples.size()),
                [this](qint32 run) {
                    const quint8 bit = thresholds_.classify(run);
                    // Class 3 is not a bit value; such a run is skipped and the decoder is not
                    // told of it.
                    if (bit != 3)
                        feed_bit(decoder_, bit);
                });
    while (const quint8* slot = get_one_cell(decoder_)) {
        onCell(slot);
        release_one_cell(decoder_);
    }
}

void IPosAudioLink::onCell(const quint8* slot) {
    const quint8 flag = slot[0];
    const quint8 sn = slot[1];
    // Dir marks cells going from reader to phone, as sendManagement sets on its own, so they are
    // not handled here.
    if (flag & CellFlag::Dir)
        return;
    Cues cues;
    {
        std::lock_guard guard(mutex_);
        cues = cues_;
    }
    if (cellpayload_is_management(slot)) {
        switch (slot[2]) {
        case Mgmt::ParaCfg:
            configs_.fetch_add(1);
            // A configured link starts its messages afresh.
            messageBase_ = -1;
            if (!cues.ignoreConfig)
                sendManagement(Mgmt::ParaCfg, 0);
            break;
        case Mgmt::Cmd:
            sendManagement(Mgmt::Cmd, 0);
            break;
        case Mgmt::DataRequest:
            requests_.fetch_add(1);
            if (reply_.isEmpty())
                pendingRequest_ = slot[3];
            else
                sendReplyFrom(slot[3]);
            break;
        default:
            break;
        }
        return;
    }
    // The first cell of a message (its base number, first of a burst) starts
    // a new exchange: the answer to the last one has been taken.
    if ((flag & CellFlag::ResetPeer) && (sn & 0x7F) == 0 && sn != messageBase_) {
        // The mask lets through 0 and 128. A resent first cell has the number already in
        // messageBase_ and skips this, which keeps the reply; a new message needs the other base,
        // unless ParaCfg has reset it.
        messageBase_ = sn;
        rxExpected_ = sn;
        reply_.clear();
        pendingRequest_ = -1;
    }
    // A repeated cell or one after a gap is not delivered. If 3 is lost out of 0 to 7, then 4 to 7
    // are dropped and the acknowledgement names 3, the next cell wanted; with none lost it names
    // 8.
    if (sn == rxExpected_ && (cellpayload_is_data(slot) || slot[2] <= CellPartialMax)) {
        ++rxExpected_;
        const quint8* data = slot + 2;
        int count = CellPayloadSize;
        if (cellpayload_is_partial_data(slot)) {
            count = slot[2];
            data = slot + 3;
        }
        Sink sink;
        {
            std::lock_guard guard(mutex_);
            sink = fromPhone_;
        }
        if (sink && count > 0)
            sink(QByteArray(reinterpret_cast<const char*>(data), count));
    }
    if ((flag & CellFlag::AckReq) && !cues.withholdAcks)
        sendManagement(Mgmt::Ack, rxExpected_);
}

void IPosAudioLink::sendManagement(quint8 type, quint8 argument) {
    std::array<quint8, CellSize> cell{};
    cell_init(cell.data());
    // Bytes 4 to 7 of a cell are what onCell sees as slot[0] to slot[3]. The check is computed
    // after they are set.
    cell[4] = ReaderManagement;
    cell[5] = 0;
    cell[6] = type;
    cell[7] = argument;
    cell_set_crc(cell.data());
    if (type == Mgmt::Ack)
        acks_.fetch_add(1);
    play(cell.data(), CellSize);
}

void IPosAudioLink::sendReplyFrom(quint8 sn) {
    // Cell numbers map to offsets in reply_, so number 2 starts at twice CellPayloadSize. A start
    // past the end sends nothing; one exactly at the end still gets a single empty cell, because
    // the loop below runs once regardless.
    const qsizetype start = qsizetype(sn) * CellPayloadSize;
    if (start > reply_.size())
        return;
    Cues cues;
    {
        std::lock_guard guard(mutex_);
        cues = cues_;
        cues_.pauseSamples = 0;
    }
    // One request gets at most 1024 bytes; the rest waits for a request naming a later cell.
    quint16 remaining = quint16(std::min<qsizetype>(reply_.size() - start, 1024));
    const quint8* source = reinterpret_cast<const quint8*>(reply_.constData()) + start;
    std::vector<quint8> burst;
    int pause = cues.pauseSamples;
    quint8 next = sn;
    bool first = true;
    while (first || remaining > 0) {
        burst.clear();
        for (int i = 0; i < 8 && (i == 0 || remaining > 0); ++i) {
            // Tested before cell_set_data uses up part of remaining, so it describes the cell
            // being built.
            const bool partial = remaining <= CellPartialMax;
            std::array<quint8, CellSize> cell{};
            cell_init(cell.data());
            source = cell_set_data(cell.data(), source, remaining);
            cell[4] |= CellFlag::Dir;
            if (i == 0)
                cell_set_cmd_reset_peer(cell.data());
            if (remaining == 0 || i == 7)
                cell_set_cmd_ack_req(cell.data());
            cell_set_sn(cell.data(), next++);
            cell_set_crc(cell.data());
            bool drop = false;
            {
                std::lock_guard guard(mutex_);
                // Drops are used up before corruptions. A dropped cell has already taken its
                // number, so the phone sees a gap; a corrupted one is altered after its check was
                // set, so the two disagree.
                if (cues_.dropCells > 0) {
                    --cues_.dropCells;
                    drop = true;
                } else if (cues_.corruptCells > 0) {
                    --cues_.corruptCells;
                    cell[30] ^= 0x5A;
                }
            }
            if (!drop)
                burst.insert(burst.end(), cell.begin(), cell.end());
            if (partial)
                break;
        }
        first = false;
        if (!burst.empty())
            play(burst.data(), int(burst.size()), pause);
        pause = 0;
    }
}

void IPosAudioLink::play(const quint8* cells, int bytes, int pauseSamples) {
    std::vector<quint8> wave(
        std::size_t(pulseWaveBytes(bytes, settings_.zeroSamples, settings_.oneSamples)));
    const int n = encodePulseWave(wave.data(), int(wave.size()), cells, bytes,
                                  settings_.zeroSamples, settings_.oneSamples, level_);
    QByteArray pcm(reinterpret_cast<const char*>(wave.data()), n);
    // Dividing by 4 and doubling gives an even offset near the middle, so no 16-bit sample is
    // split: 1002 bytes are parted at 500.
    if (pauseSamples > 0)
        pcm.insert((pcm.size() / 4) * 2, QByteArray(qsizetype(pauseSamples) * 2, '\0'));
    if (output_)
        output_->play(pcm, nullptr);
}

} // namespace zorv::sim
