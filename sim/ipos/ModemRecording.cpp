/*
 * Converts between WAV files, samples and link messages. Decoding runs the samples through a pulse
 * meter and a bit decoder into a ring of cells, then joins the reader's cells into frames by their
 * numbers. Encoding drives the phone's modem burst by burst and feeds it a made-up acknowledgement
 * after each one, so that it moves on to the next. The WAV helpers handle just the one sample
 * format the link uses, and neither direction touches an audio device.
 */
#include "sim/ipos/ModemRecording.h"

#include "platform/audio/AudioIO.h"
#include "reader/ipos-device/AudioFrameCollector.h"
#include "reader/ipos-device/AudioModem.h"

#include <QtEndian>
#include <optional>
#include <vector>

namespace zorv::sim {

using namespace zorv::ipos;

namespace {
quint32 le32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
void put32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void put16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
} // namespace

// Walks the chunks until the samples are found and skips the ones it does not know. On failure pcm
// is empty and error says why.
WavRead readPcmWav(const QByteArray& file) {
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return {std::nullopt, QStringLiteral("not a WAV file")};
    bool formatOk = false;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = le32(file, at + 4);
        const qsizetype body = at + 8;
        // The loop condition guarantees a whole chunk header, so the subtraction cannot go below
        // zero, and a size beyond the file is refused before it is used to advance.
        if (size > quint32(file.size() - body))
            return {std::nullopt, QStringLiteral("chunk \"%1\" runs past the file")
                                      .arg(QString::fromLatin1(id.toHex()))};
        if (id == "fmt ") {
            if (size < 16)
                return {std::nullopt, QStringLiteral("format chunk too short")};
            // At these offsets the format chunk holds the format tag (1 is PCM), the channel
            // count, the sample rate and the bits per sample.
            formatOk = le16(file, body) == 1 && le16(file, body + 2) == 1 &&
                       le32(file, body + 4) == quint32(PcmSampleRate) &&
                       le16(file, body + 14) == 16;
            if (!formatOk)
                return {std::nullopt, QStringLiteral("not 16-bit mono PCM at 44100 Hz")};
        } else if (id == "data") {
            // The format has to come first, since samples are returned as soon as their chunk is
            // met.
            if (!formatOk)
                return {std::nullopt, QStringLiteral("samples before their format")};
            return {file.mid(body, qsizetype(size)), {}};
        }
        // Chunks are padded to an even length and the pad byte is not in the size: a 5-byte body
        // moves the position on by 6.
        at = body + qsizetype(size) + (size & 1);
    }
    return {std::nullopt, QStringLiteral("no samples")};
}

QByteArray writePcmWav(const QByteArray& pcm) {
    QByteArray f("RIFF");
    // What follows this field before the samples: 4 bytes of "WAVE", 8 + 16 of format chunk and 8
    // of data header make 36.
    put32(f, quint32(36 + pcm.size()));
    f.append("WAVEfmt ");
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, PcmSampleRate);
    // Bytes per second, then bytes per sample frame: one channel of 16 bits is 2 bytes.
    put32(f, PcmSampleRate * 2);
    put16(f, 2);
    put16(f, 16);
    f.append("data");
    put32(f, quint32(pcm.size()));
    f.append(pcm);
    return f;
}

QStringList decodeRecording(const QByteArray& pcm, bool verbose) {
    std::vector<quint8> storage(254 * CellSlotSize);
    ring_buffer ring;
    ring_buffer_init(ring, storage.data(), 254, CellSlotSize);
    decoder d;
    decoder_init(d, &ring);
    PulseMeter meter;
    const PulseThresholds phone;
    // Reader frames gathered as the audio transport gathers them: the
    // reader's cells in the order of their numbers, each reply numbered from
    // 0, so a cell lost on the line leaves its frame unfinished until the
    // reader sends it again.
    AudioFrameCollector collector;
    QStringList lines;
    QString cells; // flag/number of each cell that carried the frame so far
    // The number of the cell taken next; none after a frame, whose reply's
    // remaining cells belong to nothing.
    std::optional<quint8> expected;
    const auto withCells = [&](const QString& text) {
        return verbose ? cells + QStringLiteral("| ") + text : text;
    };
    // Silent when no bytes are gathered, so a first cell right after a finished frame, or a
    // recording that ends there, adds no line.
    const auto reportIncomplete = [&] {
        if (collector.collected() > 0)
            lines << withCells(QStringLiteral("incomplete: ") +
                               QString::fromLatin1(collector.frame().toHex()));
    };
    // Feeds bytes until the collector finishes or refuses a frame, then returns. The rest of that
    // cell is dropped, and with expected cleared the following cells are skipped until one
    // numbered 0 arrives.
    const auto take = [&](const quint8* bytes, int n) {
        for (int i = 0; i < n; ++i) {
            const AudioFrameCollector::Step step = collector.take(bytes[i]);
            if (step == AudioFrameCollector::Step::Collecting)
                continue;
            lines << (step == AudioFrameCollector::Step::Whole
                          ? withCells(QString::fromLatin1(collector.frame().toHex()))
                          : withCells(QStringLiteral("refused: ") +
                                      QString::fromLatin1(collector.failure())));
            collector.reset();
            cells.clear();
            expected.reset();
            return;
        }
    };
    // Empties the ring. Management cells are listed at most, the phone's own data cells are passed
    // over, and every slot is released whether it was used or not.
    const auto drain = [&] {
        while (const quint8* slot = get_one_cell(d)) {
            const QString cell = QStringLiteral("%1/%2 ")
                                     .arg(slot[0], 2, 16, QLatin1Char('0'))
                                     .arg(slot[1], 2, 16, QLatin1Char('0'));
            const bool fromReader = slot[0] & CellFlag::Dir;
            if (cellpayload_is_management(slot)) {
                if (verbose)
                    lines << QStringLiteral("management ") + cell + QStringLiteral("| ") +
                                 QString::fromLatin1(
                                     QByteArray(reinterpret_cast<const char*>(slot + 2),
                                                CellPayloadSize)
                                         .toHex());
            } else if (fromReader) {
                // A reply's first cell starts a new frame, whatever became
                // of the one before it.
                if (slot[1] == 0) {
                    reportIncomplete();
                    collector.reset();
                    cells.clear();
                    expected = 0;
                }
                const bool wellFormed = cellpayload_is_data(slot) || slot[2] <= CellPartialMax;
                // Takes cells strictly in order. After cell 1 the next wanted is 2: a repeated 1
                // is skipped, and if 3 comes in place of a lost 2 it is skipped as well, until 2
                // is sent again.
                if (expected && slot[1] == *expected && wellFormed) {
                    ++*expected;
                    cells += cell;
                    // A data cell is payload from byte 2 on. A partial one has its byte count in
                    // byte 2 and the payload from byte 3.
                    if (cellpayload_is_data(slot))
                        take(slot + 2, CellPayloadSize);
                    else
                        take(slot + 3, slot[2]);
                }
            }
            release_one_cell(d);
        }
    };
    const auto* bytes = reinterpret_cast<const quint8*>(pcm.constData());
    // In capture-sized pieces, so the ring never fills on a long recording.
    const int piece = pcmFramesFor(PcmBufferSeconds) * PcmBytesPerFrame;
    for (qsizetype at = 0; at < pcm.size(); at += piece) {
        meter.feed(bytes + at, int(std::min<qsizetype>(piece, pcm.size() - at)), [&](qint32 run) {
            const quint8 bit = phone.classify(run);
            // A run classified as 3 carries no bit and is not fed to the decoder.
            if (bit != 3)
                feed_bit(d, bit);
        });
        drain();
    }
    // The recording may stop in the middle of a frame, with no further reply to flush it.
    reportIncomplete();
    return lines;
}

QByteArray encodeMessage(const QByteArray& message) {
    AudioModem modem;
    modem.mobile_init();
    if (!modem.mobile_send_data(reinterpret_cast<const quint8*>(message.constData()),
                                int(message.size())))
        return {};
    std::vector<quint8> cells(AudioModem::MaxBurstBytes);
    std::vector<quint8> wave(MaxBurstWaveBytes);
    QByteArray out;
    while (modem.mobile_pull_status() == AudioModem::TX_PENDING) {
        // Read before the burst is pulled, as the acknowledgement below is worked out from the
        // number the burst starts at.
        const quint8 first = modem.txState().tx_sn;
        const int n = modem.mobile_pull_audio_digital_data(cells.data());
        const int w = modem.mobile_encode_wave(wave.data(), int(wave.size()), cells.data(), n);
        out.append(reinterpret_cast<const char*>(wave.data()), w);
        // The reader takes the whole burst.
        std::vector<quint8> ack(CellSize);
        cell_init(ack.data());
        ack[4] = CellCmd::Management | CellFlag::Dir | CellFlag::Sn0;
        ack[6] = Mgmt::Ack;
        // The number after the burst's last cell: a burst of 2 cells from number 3 is acknowledged
        // with 5. The cast wraps it to one byte, so 2 cells from 255 give 1.
        ack[7] = quint8(first + n / CellSize);
        // Computed last, because it has to cover the bytes just set.
        cell_set_crc(ack.data());
        modem.mobile_decode_audio_digital(ack.data(), CellSize);
        // Reads out whatever the modem has for its caller, so nothing is left over when the next
        // burst is pulled.
        while (modem.mobile_getc() != AudioModem::NoMore) {
        }
    }
    return out;
}

} // namespace zorv::sim
