/*
 * Exercises the phone side of a modem that trades 32-byte cells with a card reader, as plain bytes
 * and as a wave of 16-bit samples. The cell tests queue a message or command, pull it as a burst,
 * feed reader cells back and drain mobile_getc before they look at the resulting state. The wave
 * tests go a layer lower: PulseMeter turns samples into run lengths, new_analyze turns a run into
 * a bit, and the bits build up cells again.
 */
#include "reader/ipos-device/AudioModem.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorv::ipos;

namespace {
// Byte i is i * 7 + 1 modulo 256. As 7 is odd, the first 256 bytes all differ, so shifted or
// swapped cells cannot compare equal by chance.
std::vector<quint8> message(int n) {
    std::vector<quint8> m(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        m[std::size_t(i)] = quint8(i * 7 + 1);
    return m;
}

struct Burst {
    std::vector<quint8> flags;
    std::vector<quint8> sns;
    std::vector<quint8> bytes;
};

// Takes the next burst and checks the frame of its cells. This changes the modem: a queued message
// moves on to TX_SENT. With nothing to send, n is 0 and the Burst is empty without a failure, so
// check its size before indexing.
Burst pull(AudioModem& modem) {
    std::vector<quint8> out(AudioModem::MaxBurstBytes);
    const int n = modem.mobile_pull_audio_digital_data(out.data());
    Burst b;
    b.bytes.assign(out.begin(), out.begin() + n);
    for (int c = 0; c < n; c += CellSize) {
        const quint8* cell = out.data() + c;
        EXPECT_EQ(cell[3], 0x99);
        quint8 x = 0;
        // The check byte is the XOR of bytes 4 to 29: flag, number and 24 payload bytes. The sync
        // byte and the trailer lie outside it.
        for (int i = 4; i < 30; ++i)
            x ^= cell[i];
        EXPECT_EQ(cell[30], x) << "check byte of cell " << c / CellSize;
        b.flags.push_back(cell[4]);
        b.sns.push_back(cell[5]);
    }
    return b;
}

// A reader cell as it arrives on the wire.
std::vector<quint8> readerCell(quint8 flag, quint8 sn, std::vector<quint8> payload) {
    // The vector starts zeroed, which pads a short payload. More than 24 bytes would run into the
    // check byte at 30.
    std::vector<quint8> cell(CellSize);
    cell_init(cell.data());
    cell[4] = flag;
    cell[5] = sn;
    for (std::size_t i = 0; i < payload.size(); ++i)
        cell[6 + i] = payload[i];
    cell_set_crc(cell.data());
    return cell;
}

void feed(AudioModem& modem, const std::vector<quint8>& bytes) {
    modem.mobile_decode_audio_digital(bytes.data(), int(bytes.size()));
}

// Drains the ring and keeps the data bytes. Skipped means a cell was passed over, not that the
// ring is empty, so the loop goes on. Tests also call this to have queued acknowledgements worked
// through before they read the status.
std::vector<quint8> readAll(AudioModem& modem) {
    std::vector<quint8> out;
    for (int guard = 0; guard < 10000; ++guard) {
        const quint16 c = modem.mobile_getc();
        if (c == AudioModem::NoMore)
            break;
        if (c != AudioModem::Skipped)
            out.push_back(quint8(c));
    }
    return out;
}

constexpr quint8 Ack = 0x8B; // management, from the reader, no sequence number
// Bit 0x08 marks the reader as sender. The low bits tell a full cell of 24 data bytes (1) from a
// partial one (2) that starts with a count.
constexpr quint8 ReaderData = 0x09;
constexpr quint8 ReaderPartial = 0x0A;
} // namespace

TEST(AudioModemCells, MessagesBecomeBurstsWithFlagsAndNumbers) {
    struct Case {
        int length;
        std::vector<quint8> flags;
    };
    // Bit 0x20 opens a burst and 0x40 closes it, so a lone cell has both. 25 bytes need a partial
    // cell for the last one. Of 200 bytes, a burst takes eight full cells, 8 * 24 = 192, and
    // leaves 8 for later.
    const std::vector<Case> cases = {
        {0, {0x62}},
        {24, {0x61}},
        {25, {0x21, 0x42}},
        {200, {0x21, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x41}},
    };
    for (const Case& c : cases) {
        AudioModem modem;
        modem.mobile_init();
        const auto m = message(c.length);
        ASSERT_TRUE(modem.mobile_send_data(m.data(), c.length));
        const Burst b = pull(modem);
        EXPECT_EQ(b.flags, c.flags) << c.length;
        for (std::size_t i = 0; i < b.sns.size(); ++i)
            EXPECT_EQ(b.sns[i], 0x80 + i) << c.length;
        EXPECT_EQ(modem.mobile_pull_status(), AudioModem::TX_SENT);
    }
}

TEST(AudioModemCells, PartialCellCarriesCountThenData) {
    AudioModem modem;
    modem.mobile_init();
    const auto m = message(25);
    modem.mobile_send_data(m.data(), 25);
    const Burst b = pull(modem);
    ASSERT_EQ(b.bytes.size(), 64u);
    EXPECT_TRUE(std::equal(m.begin(), m.begin() + 24, b.bytes.begin() + 6));
    // The second cell starts at 32, with its count at offset 6 and the one remaining byte after
    // it.
    EXPECT_EQ(b.bytes[32 + 6], 1);
    EXPECT_EQ(b.bytes[32 + 7], m[24]);
    EXPECT_EQ(b.bytes[31], 0);
}

// An acknowledgement holds type 1 and the number of the cell the reader wants next. Cells before
// that number are released, and the burst is otherwise offered again.
TEST(AudioModemCells, AcknowledgementsReleaseCellsAndResend) {
    AudioModem modem;
    modem.mobile_init();
    const auto m = message(200);
    modem.mobile_send_data(m.data(), 200);
    pull(modem);

    // Naming the first unacknowledged cell releases nothing: the burst again.
    feed(modem, readerCell(Ack, 0, {1, 0x80}));
    readAll(modem);
    EXPECT_EQ(modem.mobile_pull_status(), AudioModem::TX_PENDING);
    EXPECT_EQ(pull(modem).flags.size(), 8u);

    // Beyond the last cell sent: nothing released either.
    feed(modem, readerCell(Ack, 0, {1, 0x89}));
    readAll(modem);
    // Cells 0x80 to 0x87 were sent, so 0x88 is the highest number that makes sense here.
    EXPECT_EQ(modem.txState().tx_remaining, 200);
    pull(modem);

    // 0x88 confirms eight cells of 24 bytes: 200 - 192 = 8 remain, and numbering carries on at
    // 0x88.
    feed(modem, readerCell(Ack, 0, {1, 0x88}));
    readAll(modem);
    EXPECT_EQ(modem.txState().tx_remaining, 8);
    const Burst next = pull(modem);
    EXPECT_EQ(next.flags, std::vector<quint8>{0x62});
    EXPECT_EQ(next.sns, std::vector<quint8>{0x88});
    EXPECT_TRUE(std::equal(m.begin() + 192, m.end(), next.bytes.begin() + 7));

    // The number that released nothing earlier is valid now that cell 0x88 has gone out.
    feed(modem, readerCell(Ack, 0, {1, 0x89}));
    readAll(modem);
    EXPECT_EQ(modem.mobile_pull_status(), AudioModem::TX_DONE);
}

// 1024 bytes is the largest message. A refused one leaves nothing behind: the status stays idle,
// the next pull is empty and an allowed message is accepted at once.
TEST(AudioModemCells, OversizedMessageIsRefused) {
    AudioModem modem;
    modem.mobile_init();
    const auto m = message(1025);
    EXPECT_FALSE(modem.mobile_send_data(m.data(), 1025));
    EXPECT_EQ(modem.mobile_pull_status(), AudioModem::TX_IDLE);
    EXPECT_EQ(pull(modem).bytes.size(), 0u);
    EXPECT_TRUE(modem.mobile_send_data(m.data(), 1024));
}

TEST(AudioModemCells, RequestParameterAndCommandCells) {
    AudioModem modem;
    modem.mobile_init();
    modem.mobile_init_receive();
    Burst b = pull(modem);
    ASSERT_EQ(b.bytes.size(), 32u);
    // Flag bit 0x80 marks a management cell, whose number byte is 0. Its payload starts with a
    // type: 2 asks for data and is followed by the number of the reader cell expected next.
    EXPECT_EQ(b.flags[0], 0x83);
    EXPECT_EQ(b.sns[0], 0);
    EXPECT_EQ(b.bytes[6], 2);
    EXPECT_EQ(b.bytes[7], 0);

    modem.mobile_para_cfg(AudioModem::paras[0].data());
    b = pull(modem);
    ASSERT_EQ(b.bytes.size(), 32u);
    EXPECT_EQ(b.flags[0], 0xA3);
    const std::vector<quint8> para(b.bytes.begin() + 6, b.bytes.begin() + 14);
    EXPECT_EQ(para, (std::vector<quint8>{0x05, 0x09, 0x01, 0x12, 0x01, 0x00, 0x80, 0x08}));
    EXPECT_EQ(modem.mobile_pull_status(), AudioModem::TX_SENT);
    // The parameter cell is handed out once, so a second pull without an answer finds nothing.
    EXPECT_EQ(pull(modem).bytes.size(), 0u);

    const auto cmd = message(30);
    modem.mobile_mgr_cmd(cmd.data(), 30);
    b = pull(modem);
    EXPECT_EQ(b.flags[0], 0xA3);
    EXPECT_EQ(b.bytes[6], 6);
    // The type takes one of 24 payload bytes, so 23 of the 30 command bytes go out and the rest
    // are cut off.
    EXPECT_TRUE(std::equal(cmd.begin(), cmd.begin() + 23, b.bytes.begin() + 7));
    EXPECT_EQ(b.bytes[30 - 1], cmd[22]);
}

TEST(AudioModemCells, AnswersToConfigurationAndCommand) {
    struct Case {
        quint8 type;
        quint8 status;
    };
    // The status follows the type in the answer, not the request: type 6 gives TX_MGR_OK although
    // a parameter set was queued. Type 9 leaves TX_SENT as it was.
    for (const Case& c : {Case{5, AudioModem::TX_PARA_OK}, Case{6, AudioModem::TX_MGR_OK},
                          Case{9, AudioModem::TX_SENT}}) {
        AudioModem modem;
        modem.mobile_init();
        modem.mobile_para_cfg(AudioModem::paras[0].data());
        feed(modem, readerCell(Ack, 0, {c.type}));
        readAll(modem);
        EXPECT_EQ(modem.mobile_pull_status(), c.status) << int(c.type);
        EXPECT_EQ(modem.txState().rx_expected_sn, 0) << "a cell without a number keeps it";
    }
}

TEST(AudioModemReceive, ReaderCellsYieldTheirBytesInSequence) {
    AudioModem modem;
    modem.mobile_init();
    modem.mobile_init_receive();
    pull(modem);
    const auto m = message(30);
    std::vector<quint8> first(m.begin(), m.begin() + 24);
    std::vector<quint8> rest = {6};
    rest.insert(rest.end(), m.begin() + 24, m.end());
    // Out of sequence, wrong direction, then the two good cells.
    feed(modem, readerCell(ReaderData, 5, first));
    // Flag 0x01 lacks the reader's bit 0x08, so this cell is refused although its number 0 is the
    // expected one.
    feed(modem, readerCell(0x01, 0, first));
    feed(modem, readerCell(ReaderData | 0x20, 0, first));
    feed(modem, readerCell(ReaderPartial | 0x40, 1, rest));
    // The two refused cells give one Skipped each and do not move the expected number, so the good
    // cells 0 and 1 still fit.
    EXPECT_EQ(modem.mobile_getc(), AudioModem::Skipped);
    EXPECT_EQ(modem.mobile_getc(), AudioModem::Skipped);
    EXPECT_EQ(readAll(modem), m);
    EXPECT_EQ(modem.txState().rx_expected_sn, 2);
    EXPECT_EQ(modem.mobile_getc(), AudioModem::NoMore);

    modem.mobile_conntinue_receive();
    const Burst b = pull(modem);
    EXPECT_EQ(b.bytes[7], 2);
}

TEST(AudioModemReceive, DamagedCellsNeverReachTheRing) {
    struct Case {
        const char* name;
        int corruptAt;       // byte of the cell flipped on the wire, -1 none
        quint8 partialCount; // claimed count of a partial cell
        int bytesOut;
        int bad;
    };
    // Byte 12 is padding behind the data, yet the check covers it. A count of 24 cannot fit beside
    // its own byte; the check passes, so the cell is not counted as bad but yields no data.
    const std::vector<Case> cases = {
        {"good", -1, 3, 3, 0},
        {"bad check byte", 30, 3, 0, 1},
        {"bad payload", 12, 3, 0, 1},
        {"count over 23", -1, 24, 0, 0},
    };
    for (const Case& c : cases) {
        AudioModem modem;
        modem.mobile_init();
        auto cell = readerCell(ReaderPartial, 0, {c.partialCount, 1, 2, 3});
        if (c.corruptAt >= 0)
            cell[std::size_t(c.corruptAt)] ^= 0x10;
        feed(modem, cell);
        EXPECT_EQ(int(readAll(modem).size()), c.bytesOut) << c.name;
        quint8 stats[16] = {};
        // Statistics are written from the given offset and the end offset is returned, 10 + 4 =
        // 14. They are pairs of tag and count: 3 for failed checks, 4 for lost bytes.
        EXPECT_EQ(modem.decoder_collect_stats(stats, 10), 14);
        EXPECT_EQ(stats[10], 3);
        EXPECT_EQ(stats[11], c.bad) << c.name;
        EXPECT_EQ(stats[12], 4);
        EXPECT_EQ(stats[13], 0);
        EXPECT_EQ(modem.txState().rx_expected_sn, c.bytesOut ? 1 : 0) << c.name;
    }
}

TEST(AudioModemReceive, InvalidPulseResynchronises) {
    AudioModem modem;
    modem.mobile_init();
    auto cell = readerCell(ReaderPartial, 0, {2, 0xAB, 0xCD});
    std::vector<quint8> half(cell.begin(), cell.begin() + 16);
    feed(modem, half);
    // The value 2 stands for an overlong pulse and must drop the half cell. Otherwise the start of
    // the next cell would be taken for its missing 16 bytes.
    modem.mobile_feed_one_bit(2);
    feed(modem, cell);
    EXPECT_EQ(readAll(modem), (std::vector<quint8>{0xAB, 0xCD}));
}

TEST(AudioModemReceive, FullRingCountsLostBytes) {
    AudioModem modem;
    modem.mobile_init();
    const auto cell = readerCell(ReaderPartial, 0, {1, 9});
    for (int i = 0; i < AudioModem::RingSlots; ++i)
        feed(modem, cell);
    feed(modem, cell);
    quint8 stats[4] = {};
    modem.decoder_collect_stats(stats, 0);
    // The 26 bytes, the check and the trailer: the cell never ends.
    EXPECT_EQ(stats[3], 28);
    EXPECT_EQ(modem.mobile_getc(), 9);
}

TEST(AudioModemWave, EncodingPreambleAndPulses) {
    AudioModem modem;
    std::vector<quint8> out(MaxBurstWaveBytes);
    // Without data the wave is the preamble alone: 512 silent samples in 1024 bytes, then 512
    // bytes that start at WaveHigh.
    EXPECT_EQ(modem.mobile_encode_wave(out.data(), int(out.size()), nullptr, 0), 1536);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(out[std::size_t(i)], 0);
    EXPECT_EQ(qint16(out[1024] | out[1025] << 8), WaveHigh);

    const quint8 sync = 0x99;
    const int n = modem.mobile_encode_wave(out.data(), int(out.size()), &sync, 1);
    // A zero bit is a pulse of 4 samples or 8 bytes, a one bit 8 samples or 16 bytes. 0x99 has
    // four of each.
    EXPECT_EQ(n, 1536 + 4 * 8 + 4 * 16);
    std::vector<int> pulses;
    int run = 0;
    qint16 last = 0;
    for (int i = 1536; i < n; i += 2) {
        const qint16 s = qint16(out[std::size_t(i)] | out[std::size_t(i) + 1] << 8);
        if (run && s != last) {
            pulses.push_back(run);
            run = 0;
        }
        last = s;
        ++run;
    }
    pulses.push_back(run);
    EXPECT_EQ(pulses, (std::vector<int>{8, 4, 4, 8, 8, 4, 4, 8}));

    // Ones give the longest wave: 256 * 8 * 16 + 1536 = 34304 bytes. With one byte less room the
    // encoder returns 0 instead of a cut wave.
    std::vector<quint8> all1(256, 0xFF);
    EXPECT_EQ(modem.mobile_encode_wave(out.data(), int(out.size()), all1.data(), 256), 34304);
    EXPECT_EQ(modem.mobile_encode_wave(out.data(), 34303, all1.data(), 256), 0);

    AudioModem sender;
    sender.mobile_init();
    std::vector<quint8> big(1024, 0xFF);
    sender.mobile_send_data(big.data(), 1024);
    EXPECT_LE(sender.mobile_pull_audio_data(out.data()), MaxBurstWaveBytes);
}

namespace {
std::vector<quint8> samples(const std::vector<qint16>& values) {
    std::vector<quint8> out;
    for (qint16 v : values) {
        out.push_back(quint8(quint16(v) & 0xFF));
        out.push_back(quint8(quint16(v) >> 8));
    }
    return out;
}

// Pulses measured from a square wave of the given runs.
std::vector<qint32> measure(const std::vector<qint16>& values) {
    // A run is reported when the next level change ends it, so the last run of a wave is missing
    // from the result.
    PulseMeter meter;
    std::vector<qint32> runs;
    const auto bytes = samples(values);
    meter.feed(bytes.data(), int(bytes.size()), [&](qint32 r) { runs.push_back(r); });
    return runs;
}

std::vector<qint16> square(const std::vector<int>& runs, qint16 high = 20000) {
    std::vector<qint16> v;
    qint16 level = high;
    for (int r : runs) {
        v.insert(v.end(), std::size_t(r), level);
        level = qint16(-level);
    }
    return v;
}
} // namespace

TEST(AudioModemWave, PulseClassificationAtTheLimits) {
    struct Case {
        int set;
        qint32 run;
        quint8 bit;
    };
    // Both ends of the ranges are pinned. In set 0, runs of 2 to 9 are a zero and 10 to 16 a one;
    // shorter gives 3, longer gives 2.
    const std::vector<Case> cases = {
        {0, 0, 3}, {0, 1, 3}, {0, 2, 0},  {0, 9, 0},  {0, 10, 1}, {0, 16, 1}, {0, 17, 2},
        {2, 3, 3}, {2, 4, 0}, {2, 18, 0}, {2, 19, 1}, {2, 32, 1}, {2, 33, 2},
    };
    for (const Case& c : cases) {
        AudioModem modem;
        modem.mobile_para_cfg(AudioModem::paras[std::size_t(c.set)].data());
        EXPECT_EQ(modem.new_analyze(c.run), c.bit) << "set " << c.set << " run " << c.run;
    }
}

TEST(AudioModemWave, NoiseAndGlitchesKeepTheLevel) {
    // The first level change ends an empty pulse. Then pulses of 5 and 11 with noise of ±200 inside
    // them.
    auto wave = square({20, 5, 11, 7, 3});
    // Index 22 lies in the run of 5 (20 to 24), 30 and 31 in the run of 11 (25 to 35).
    wave[22] = 200;
    wave[30] = -200;
    wave[31] = 150;
    EXPECT_EQ(measure(wave), (std::vector<qint32>{0, 20, 5, 11, 7}));

    // One sample of the other level inside a pulse is dropped from it.
    auto glitch = square({20, 9, 6, 3});
    glitch[24] = 20000;
    EXPECT_EQ(measure(glitch), (std::vector<qint32>{0, 20, 8, 6}));

    // A pause extends the pulse before it, so the next pulse is invalid.
    auto pause = square({10, 6, 6, 6});
    // The zeros go in at the end of the second run: 6 + 40 = 46.
    pause.insert(pause.begin() + 16, 40, 0);
    EXPECT_EQ(measure(pause), (std::vector<qint32>{0, 10, 46, 6}));
}

TEST(AudioModemWave, OddByteIsCarriedToTheNextBuffer) {
    const auto bytes = samples(square({12, 5, 5, 5, 5, 3}));
    std::vector<qint32> whole;
    std::vector<qint32> split;
    PulseMeter a;
    a.feed(bytes.data(), int(bytes.size()), [&](qint32 r) { whole.push_back(r); });
    PulseMeter b;
    int at = 0;
    // The 70 bytes are cut after 7, 8, 21, 51 and 54. Odd cuts split a sample, and the piece from
    // 21 to 51 both starts and ends inside one.
    for (int len : {7, 1, 13, 30, 3, 1000}) {
        const int n = std::min(len, int(bytes.size()) - at);
        b.feed(bytes.data() + at, n, [&](qint32 r) { split.push_back(r); });
        at += n;
    }
    EXPECT_EQ(split, whole);
}

TEST(AudioModemWave, PhoneDecodesAWaveWithReaderPulses) {
    struct Case {
        int zero;
        int one;
    };
    // The pairs stay within the limits of set 0, with 9 and 10 as the closest lengths that still
    // differ.
    for (const Case& c : {Case{2, 10}, Case{9, 16}, Case{6, 12}, Case{2, 16}, Case{9, 10}}) {
        AudioModem modem;
        modem.mobile_init();
        // The payload contains 0x99, the sync value, which must not start a new cell.
        const auto cell = readerCell(ReaderPartial, 0, {3, 0x11, 0x99, 0xFE});
        std::vector<quint8> wave(std::size_t(pulseWaveBytes(32, c.zero, c.one)) + 64);
        quint8 level = 0;
        const int n =
            encodePulseWave(wave.data(), int(wave.size()), cell.data(), 32, c.zero, c.one, level);
        ASSERT_GT(n, 0);
        modem.mobile_decode_audio(wave.data(), n);
        EXPECT_EQ(readAll(modem), (std::vector<quint8>{0x11, 0x99, 0xFE}))
            << c.zero << "/" << c.one;
    }
}
