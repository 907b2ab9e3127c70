/*
 * Fixes the frame format to the byte: how commands are built, how the check byte guards them, what
 * reads outside a reply give, and how the MAC is formed. Frames made by CommandDownlink are also
 * read back through Packet and CommandUplink, which holds builder and parser to one layout. The
 * MAC tests share one process-wide key and run in a fixture that resets it after each test.
 */
#include "reader/ipos-device/Packet.h"
#include "DeviceBytes.h"
#include "reader/ipos-device/CommandDownlink.h"
#include "reader/ipos-device/CommandUplink.h"

#include "platform/crypto/Des.h"

#include <gtest/gtest.h>

using namespace zorv::ipos;
using namespace devicetest;

namespace {
// A whole frame gives 0, because its last byte is the XOR of all the bytes before it.
quint8 xorOf(const QByteArray& bytes) {
    quint8 x = 0;
    for (char b : bytes)
        x ^= quint8(b);
    return x;
}

CommandUplink uplinkOf(const QByteArray& bytes) {
    return CommandUplink(std::make_shared<const Packet>(Packet::fromBytes(bytes)));
}

// The MAC key is process-wide; every test that sets it puts a known one back.
class MacKeyTest : public ::testing::Test {
protected:
    // GoogleTest calls this even after a failed assertion, so a broken test does not pass its key
    // on.
    void TearDown() override { Packet::setDesKey(QByteArray(8, '\0')); }
};
} // namespace

TEST(CommandDownlink, BuildsFramesToTheByte) {
    struct Case {
        const char* name;
        CommandDownlink command;
        const char* frame;
    };
    // In the first frame, 0006 counts the bytes from the command id 21 to the data length 0000,
    // without the check byte 7F. The sleep-time frame has two data bytes more, hence 0008 and
    // 0002. For 300 s, 300 is 012C in hex and 2C remains.
    const Case cases[] = {
        {"identity", CommandDownlink(0x10, 0x00, 5),
         "4D0006211000050000"
         "7F"},
        {"exit", CommandDownlink(CmdId::Exit, 0, 0, 5),
         "4D0006200000050000"
         "6E"},
        {"inquire", CommandDownlink(CmdId::Inquire, 0, 0, 15),
         "4D00062200000F0000"
         "66"},
        // Only the low 8 bits of 300 s fit the time-out byte.
        {"300 s", CommandDownlink(0x10, 0x00, 300),
         "4D00062110002C0000"
         "56"},
        {"sleep time", CommandDownlink(0x20, 0xD0, 5, hex("012C")),
         "4D00082120D0050002012C"
         "BE"},
    };
    for (const Case& c : cases) {
        const QByteArray expected = hex(c.frame);
        EXPECT_EQ(c.command.getBytes().toHex(), expected.toHex()) << c.name;
        EXPECT_EQ(xorOf(c.command.getBytes()), 0) << c.name;
    }
}

TEST(CommandDownlink, FrameWithoutDataIsTenBytes) {
    const QByteArray f = CommandDownlink(CmdId::Part, 0, 0, 15).getBytes();
    // Three leading bytes, six of command header and one check byte.
    ASSERT_EQ(f.size(), 10);
    EXPECT_EQ(f.left(3), hex("4D0006"));
    EXPECT_EQ(f.mid(7, 2), hex("0000"));
    EXPECT_TRUE(Packet::fromBytes(f).isValid());
}

TEST(Packet, EveryFlippedBitFailsTheCheckByte) {
    // A single flipped bit always changes the XOR of the bytes. The loop also covers the start
    // byte, the length and the check byte itself.
    const QByteArray good = CommandDownlink(0x11, 0x30, 5, hex("0102030405")).getBytes();
    for (int bit = 0; bit < good.size() * 8; ++bit) {
        QByteArray bad = good;
        bad[bit / 8] = char(bad[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(Packet::fromBytes(bad).isValid()) << "bit " << bit;
    }
}

TEST(CommandUplink, ReadsOutsideTheFrameGiveZero) {
    // The reply is made with the command builder, as both directions share one layout.
    const CommandUplink r =
        uplinkOf(CommandDownlink(CmdId::Final, 0x10, 0x00, 0, hex("AABB")).getBytes());
    EXPECT_EQ(r.length(), 2);
    EXPECT_EQ(r.getByte(0), 0xAA);
    EXPECT_EQ(r.getByte(2), quint8(r.getAllBytes().back())) << "index n is the check byte";
    EXPECT_EQ(r.getByte(3), 0);
    // Data index 0 is frame byte 9, so -20 lies in front of the whole frame.
    EXPECT_EQ(r.getByte(-20), 0);
    // Four bytes from index 1: BB, the check byte at index 2, then two zeros from beyond the
    // frame.
    EXPECT_EQ(r.getBytes(1, 4),
              hex("BB") + QByteArray(1, char(r.getAllBytes().back())) + hex("0000"));
    EXPECT_TRUE(r.getBytes(0, 0).isEmpty());
    EXPECT_TRUE(r.getBytes(0, -3).isEmpty());
    EXPECT_FALSE(r.isEmpty());
}

TEST_F(MacKeyTest, MacOfEmptyInputIsDesOfEightZeroBytes) {
    Packet::setDesKey(hex("0123456789ABCDEF"));
    // DES of eight zero bytes under this key, computed apart from this code.
    const auto mac = Packet::calMac({}, 0);
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->toHex().toUpper(), QByteArray("D5D44FF720683D0D"));
}

TEST_F(MacKeyTest, MacXorsBlocksAndZeroPadsTheTail) {
    Packet::setDesKey(hex("0123456789ABCDEF"));
    const QByteArray eight = hex("4E6F772069732074");
    // All blocks are XORed into one, which is then encrypted once. A further block of zeros leaves
    // that XOR, and so the MAC, as it was.
    EXPECT_EQ(Packet::calMac(eight, 8), Packet::calMac(eight + QByteArray(8, '\0'), 16));
    // Two blocks XOR into one: the known DES answer for "Now is t".
    EXPECT_EQ(Packet::calMac(eight + hex("0000000000000000"), 16)->toHex().toUpper(),
              QByteArray("3FA40E8A984D4815"));
    // The halves sit in different blocks with zeros opposite, so their XOR is again the eight
    // bytes above.
    EXPECT_EQ(Packet::calMac(hex("4E6F7720000000000000000069732074"), 16),
              Packet::calMac(eight, 8));
    // Only the first `count` bytes count.
    EXPECT_EQ(Packet::calMac(eight + hex("FF"), 8), Packet::calMac(eight, 8));
}

TEST_F(MacKeyTest, SetDesKeyTakesEightBytesFoldsSixteenAndIgnoresOthers) {
    const QByteArray block(8, '\0');
    // The MAC of empty input is one encryption of a zero block, so comparing with it shows which
    // key is in force.
    const auto macUnder = [&](const QByteArray& key) {
        return zorv::desEncryptBlock(key, block);
    };

    Packet::setDesKey(hex("0123456789ABCDEF"));
    EXPECT_EQ(Packet::calMac({}, 0), macUnder(hex("0123456789ABCDEF")));

    // The two halves are XORed into one key: 01 with 11 gives 10, 23 with 11 gives 32, and so on
    // up to FE.
    Packet::setDesKey(hex("0123456789ABCDEF"
                          "1111111111111111"));
    EXPECT_EQ(Packet::calMac({}, 0), macUnder(hex("1032547698BADCFE")));

    // Twelve bytes are no accepted length, so the folded key from the step before stays in force.
    // This check depends on that order.
    Packet::setDesKey(hex("000000000000000000000000"));
    EXPECT_EQ(Packet::calMac({}, 0), macUnder(hex("1032547698BADCFE")));
}
