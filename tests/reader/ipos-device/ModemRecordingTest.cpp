/*
 * Tests the turning of modem recordings into readable frames and of messages into a signal.
 * Recordings are made here: cell() lays out one cell, readerWave() turns a burst of cells into
 * PCM, and bursts are simply joined before decodeRecording() reads them back as lines. The last
 * tests bound the size of encoded messages and check which WAV headers are accepted.
 */
#include "sim/ipos/ModemRecording.h"

#include "reader/ipos-device/ModemCell.h"
#include "reader/ipos-device/ModemWave.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <vector>

using namespace zorv::sim;
using namespace zorv::ipos;

namespace {
// A reader's recording: one waveform of the given cells, reader pulse widths.
QByteArray readerWave(const std::vector<std::vector<quint8>>& cells) {
    std::vector<quint8> bytes;
    for (const auto& c : cells)
        bytes.insert(bytes.end(), c.begin(), c.end());
    // The buffer is sized with the same pulse widths, 6 and 12, that the encoder gets below; the
    // two pairs must stay equal. The encoder returns the length it used, and only that much is
    // kept.
    std::vector<quint8> out(std::size_t(pulseWaveBytes(int(bytes.size()), 6, 12)));
    // Each waveform starts from level 0, so a burst does not depend on the one before it.
    quint8 level = 0;
    const int n =
        encodePulseWave(out.data(), int(out.size()), bytes.data(), int(bytes.size()), 6, 12, level);
    return QByteArray(reinterpret_cast<const char*>(out.data()), n);
}

// The payload starts at byte 6 and must not exceed 24 bytes, which is not checked here. The check
// bytes are set last, because a change after that makes the cell invalid.
std::vector<quint8> cell(quint8 flag, quint8 sn, const QByteArray& payload) {
    std::vector<quint8> c(CellSize);
    cell_init(c.data());
    c[4] = flag;
    c[5] = sn;
    for (int i = 0; i < payload.size(); ++i)
        c[std::size_t(6 + i)] = quint8(payload[i]);
    cell_set_crc(c.data());
    return c;
}
} // namespace

TEST(ModemRecording, PrintsEachReaderFrameWholeAcrossBursts) {
    // A reply of 200 bytes: eight full cells in one burst, eight bytes in
    // the next, then the reader's acknowledgement.
    QByteArray frame = QByteArray::fromHex("4D00C4");
    // The header declares 00C4, 196 bytes: the whole frame less its three leading bytes and the
    // check byte. The filling therefore has to stop at exactly 200.
    for (int i = 0; frame.size() < 200; ++i)
        frame.append(char(i));
    std::vector<std::vector<quint8>> first;
    // In the flags, 09 is a full cell, 20 is added on the first and 40 on the last of this burst.
    // Eight cells of 24 bytes carry 192 bytes.
    for (int i = 0; i < 8; ++i)
        first.push_back(cell(i == 0   ? 0x29
                             : i == 7 ? 0x49
                                      : 0x09,
                             quint8(i), frame.mid(i * 24, 24)));
    // A partial cell, 4A, begins its payload with a count: here 8, followed by the frame's bytes
    // 192 to 199.
    const QByteArray pcm = readerWave(first) +
                           readerWave({cell(0x4A, 8, char(8) + frame.mid(192))}) +
                           readerWave({cell(0x8B, 0, QByteArray("\x01\x08", 2))});
    const WavRead wav = readPcmWav(writePcmWav(pcm));
    ASSERT_TRUE(wav.pcm);
    // The acknowledgement gives no line of its own here; only the verbose form below shows it.
    EXPECT_EQ(decodeRecording(*wav.pcm, false), QStringList{QString::fromLatin1(frame.toHex())});
    const QStringList verbose = decodeRecording(*wav.pcm, true);
    ASSERT_EQ(verbose.size(), 2);
    EXPECT_EQ(verbose[0], "29/00 09/01 09/02 09/03 09/04 09/05 09/06 49/07 4a/08 | " +
                              QString::fromLatin1(frame.toHex()));
    EXPECT_TRUE(verbose[1].startsWith("management 8b/00 | 0108")) << verbose[1].toStdString();
}

TEST(ModemRecording, NoiseAndCutFramesAreShownForWhatTheyAre) {
    struct Case {
        const char* name;
        QByteArray payload; // one partial cell
        QString line;
    };
    // A frame is complete at its declared length plus 4. 4D0001 needs 5 bytes and has them once
    // the leading zeros are dropped; 4D0009 needs 13 and has 4. 4D0400 would need 1028, so it is
    // refused on its header alone. Without a 4D there is nothing to print.
    const Case cases[] = {
        {"noise before the frame", QByteArray::fromHex("0000 4D0001 AA BB"), "4d0001aabb"},
        {"cut short", QByteArray::fromHex("4D0009 AA"), "incomplete: 4d0009aa"},
        {"longer than the link", QByteArray::fromHex("4D0400"),
         "refused: declared frame over 1024 bytes"},
        {"noise alone", QByteArray::fromHex("0102"), ""},
    };
    for (const Case& c : cases) {
        // 6A marks a partial cell that is both first and last of its burst.
        const QByteArray pcm = readerWave({cell(0x6A, 0, char(c.payload.size()) + c.payload)});
        const QStringList lines = decodeRecording(pcm, false);
        EXPECT_EQ(lines, c.line.isEmpty() ? QStringList() : QStringList{c.line}) << c.name;
    }
}

TEST(ModemRecording, ACellLostOnTheLineNeverJoinsTwoReplies) {
    // A 100-byte frame in five cells and the reader's next reply, 40 bytes in two.
    QByteArray first = QByteArray::fromHex("4D0060");
    // Each filler byte equals its own offset, so a lost or shifted part shows in the output. The
    // second frame adds 0x80, which keeps its filler apart from the first one's.
    while (first.size() < 100)
        first.append(char(first.size()));
    QByteArray next = QByteArray::fromHex("4D0024");
    while (next.size() < 40)
        next.append(char(0x80 + next.size()));
    // The cells of `frame` from cell `from` on, in one burst as the reader sends them.
    const auto reply = [](const QByteArray& frame, int from) {
        std::vector<std::vector<quint8>> cells;
        // The number follows the position in the frame: cell sn carries the bytes from sn * 24 on,
        // so a repeat from cell 2 starts at byte 48.
        for (int sn = from; sn * 24 < frame.size(); ++sn) {
            const QByteArray part = frame.mid(sn * 24, 24);
            const bool last = (sn + 1) * 24 >= frame.size();
            // For the 100-byte frame this gives 29, 09, 09, 09 and 4A, the last cell holding the 4
            // bytes left over.
            const quint8 flag = quint8((part.size() == 24 ? 0x09 : 0x0A) | (sn == from ? 0x20 : 0) |
                                       (last ? 0x40 : 0));
            cells.push_back(
                cell(flag, quint8(sn), part.size() == 24 ? part : char(part.size()) + part));
        }
        return cells;
    };
    auto damaged = reply(first, 0);
    // XOR with a value other than zero is sure to change the byte.
    damaged[2][30] ^= 0x5A; // a wrong check byte: the phone never sees the cell
    struct Case {
        const char* name;
        QByteArray after;
        QStringList lines;
    };
    // Cells 0 and 1 leave 48 good bytes. If another reply follows, these are shown as incomplete
    // and the new frame gets its own line. If cells 2 to 4 come again, they complete the frame,
    // and it is printed once.
    const Case cases[] = {
        {"the reader's next reply follows",
         readerWave(reply(next, 0)),
         {"incomplete: " + QString::fromLatin1(first.left(48).toHex()),
          QString::fromLatin1(next.toHex())}},
        {"the reader sends the lost cell again",
         readerWave(reply(first, 2)),
         {QString::fromLatin1(first.toHex())}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeRecording(readerWave(damaged) + c.after, false).join('\n').toStdString(),
                  c.lines.join('\n').toStdString())
            << c.name;
}

TEST(ModemRecording, EncodesEveryBurstOfAMessage) {
    struct Case {
        int length;
        int bursts;
    };
    // A burst carries eight cells, 192 bytes, so 193 needs a second one. 1024 bytes take 43 cells
    // and therefore 6 bursts, and an empty message still takes one.
    for (const Case& c : {Case{0, 1}, Case{192, 1}, Case{193, 2}, Case{1024, 6}}) {
        const QByteArray wave = encodeMessage(QByteArray(c.length, '\0'));
        // A zero byte is eight short pulses: the cells' size is known.
        const int cells = c.length / 24 + 1 - (c.length % 24 == 0 && c.length > 0 ? 1 : 0);
        // The cell count is rounded up but is at least 1: 0 gives 1, 192 gives 8, 193 gives 9. The
        // bounds allow 8 to 16 wave bytes for each bit of a 32-byte cell, plus 1536 for each
        // burst.
        EXPECT_GE(wave.size(), c.bursts * 1536 + cells * 32 * 8 * 8) << c.length;
        EXPECT_LT(wave.size(), c.bursts * 1536 + cells * 32 * 8 * 16) << c.length;
    }
    // One byte over the limit gives no signal at all, not a cut message.
    EXPECT_TRUE(encodeMessage(QByteArray(1025, '\0')).isEmpty());
}

TEST(ModemRecording, RefusesWhatIsNotAMonoRecordingAt44100) {
    const QByteArray good = writePcmWav(QByteArray(8, '\0'));
    // Overwrites one little-endian header field in a copy of the good file, so each of these cases
    // fails for a single reason.
    auto with = [&](int at, quint32 value, int width) {
        QByteArray f = good;
        if (width == 4)
            qToLittleEndian(value, f.data() + at);
        else
            qToLittleEndian(quint16(value), f.data() + at);
        return f;
    };
    struct Case {
        const char* name;
        QByteArray file;
    };
    // In the 44-byte WAV header, offset 22 holds the channels, 24 the sample rate, 34 the bits per
    // sample and 40 the data size. The data size of 1000 stands against 8 bytes present, and 30
    // bytes end inside the header.
    const std::vector<Case> cases = {
        {"not RIFF", "RIFX" + good.mid(4)},       {"stereo", with(22, 2, 2)},
        {"48 kHz", with(24, 48000, 4)},           {"8-bit", with(34, 8, 2)},
        {"data past the end", with(40, 1000, 4)}, {"cut short", good.left(30)},
    };
    // Shows that the unchanged file is accepted, so the refusals below come from the changes.
    EXPECT_TRUE(readPcmWav(good).pcm);
    for (const Case& c : cases)
        EXPECT_FALSE(readPcmWav(c.file).pcm) << c.name;
}
