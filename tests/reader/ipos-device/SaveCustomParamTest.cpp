/*
 * Sends custom-parameter writes and reads over an in-memory transport to a simulated reader, then
 * checks the frames that arrived and what the facade was told. In the first three tests a store
 * object plays the reader's memory, so a block written in parts can be read back; the test of
 * failing reads scripts its answers instead. Received frames pile up while a fixture lives, so a
 * check made after earlier traffic has to skip or subtract what was there before.
 */
#include "DeviceBytes.h"
#include "FakeFacade.h"

#include "reader/ipos-device/SaveCustomParam.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosParamStore.h"
#include "sim/ipos/IPosReaderSim.h"

#include <gtest/gtest.h>

using namespace zorv::ipos;
using namespace devicetest;
using Sim = zorv::sim::IPosReaderSim;

namespace {
// Byte i is i * 13 + 1 modulo 256: 01, 0E, 1B and so on. As 13 is odd, no value recurs within 256
// bytes, but bytes exactly 256 apart are equal, so two full parts differ in their offsets alone.
QByteArray pattern(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 13 + 1);
    return b;
}

class SaveCustomParamTest : public ::testing::Test {
protected:
    SaveCustomParamTest() { transport.open(); }
    QList<QByteArray> sent() {
        sim.sync();
        return sim.received();
    }
    static QByteArray command(quint8 sub, const QByteArray& data) {
        return Sim::frame(0x21, 0x16, sub, 10, data);
    }

    // Declaration order matters: sim refers to transport and scp points to facade, so both must be
    // built later and destroyed earlier than what they use.
    FakeFacade facade;
    VPosMemory transport;
    Sim sim{transport};
    zorv::sim::IPosParamStore store;
    SaveCustomParam scp{&facade};
};
} // namespace

TEST_F(SaveCustomParamTest, WritingUserDataInParts) {
    sim.setResponder(store.responder());
    const QByteArray data = pattern(600);
    EXPECT_TRUE(scp.doUpdateCustomParam(transport, SaveCustomParam::UserData, 0,
                                        QString::fromLatin1(data.toHex())));
    const QList<QByteArray> got = sent();
    // 600 bytes is 0x258, split as 256 + 256 + 88 (0x58). A data frame opens with a four-byte
    // offset and a two-byte length.
    const QList<QByteArray> expected = {
        command(0x90, hex("01 02 00000258 10")),
        command(0xA0, hex("00000000 0100") + data.left(256)),
        command(0xA0, hex("00000100 0100") + data.mid(256, 256)),
        command(0xA0, hex("00000200 0058") + data.mid(512)),
        command(0x91, hex("01 02")),
    };
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].toHex(), expected[i].toHex()) << i;
    EXPECT_EQ(store.block(0x02), data);
    EXPECT_EQ(scp.mOperLogo(), 1);
    EXPECT_TRUE(facade.seen().isEmpty()) << "writing reports through its caller";

    EXPECT_TRUE(scp.doReadCustomParam(transport, SaveCustomParam::UserData, 0, 600));
    EXPECT_EQ(facade.seen(),
              QStringList{"config 1 " + QString::fromLatin1(data.toHex()).toUpper()});
}

TEST_F(SaveCustomParamTest, TypeBytesAndEmptyWrite) {
    struct Case {
        qint64 type;
        QByteArray start;
    };
    // Types 0 to 3 map to the bytes 02, 03, 00 and 01. Type 7 has no byte, so its start frame is
    // one byte shorter instead of carrying a filler.
    const Case cases[] = {{0, hex("01 02 00000000 10")},
                          {1, hex("01 03 00000000 10")},
                          {2, hex("01 00 00000000 10")},
                          {3, hex("01 01 00000000 10")},
                          {7, hex("01 00000000 10")}};
    sim.setResponder(store.responder());
    int total = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(scp.doUpdateCustomParam(transport, c.type, 0, ""));
        const QList<QByteArray> got = sent().mid(total);
        total += got.size();
        // With zero bytes to write there is no data frame, just start and stop.
        ASSERT_EQ(got.size(), 2) << c.type;
        EXPECT_EQ(got[0].toHex(), command(0x90, c.start).toHex()) << c.type;
        EXPECT_EQ(got[1].toHex(),
                  command(0x91, hex("01") + SaveCustomParam::typeByte(c.type)).toHex());
    }
    // Text that is not hex is refused before the start frame, so the count stays put.
    EXPECT_FALSE(scp.doUpdateCustomParam(transport, 0, 0, "0G"));
    EXPECT_EQ(sent().size(), total);
}

TEST_F(SaveCustomParamTest, ConfigurationReadTakesTheAnnouncedSize) {
    const QByteArray config = pattern(300);
    store.setBlock(0x00, config);
    sim.setResponder(store.responder());
    EXPECT_TRUE(scp.doReadCustomParam(transport, SaveCustomParam::EmvApp, 0, 5));
    const QList<QByteArray> got = sent();
    // The caller asks for 5 bytes and the start frame says so, but the parts follow the 300 the
    // reader announces: 256, then 44 (0x2C).
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0].toHex(), command(0x90, hex("00 00 00000005 10")).toHex());
    EXPECT_EQ(got[1].toHex(), command(0xA1, hex("00000000 0100")).toHex());
    EXPECT_EQ(got[2].toHex(), command(0xA1, hex("00000100 002C")).toHex());
    EXPECT_EQ(scp.configSize(), 300);
    EXPECT_EQ(facade.seen(),
              QStringList{"config 1 " + QString::fromLatin1(config.toHex()).toUpper()});
}

TEST_F(SaveCustomParamTest, ReadsThatFailSayNothingAndStop) {
    struct Case {
        const char* name;
        QByteArray startAnswer;
        int frames;
    };
    // The first answer has the value 1 and is refused for its five-byte width; the second
    // announces 30721 bytes.
    const Case cases[] = {
        {"size wider than four bytes", hex("0000000001"), 1},
        {"size past the reserved room", hex("00007801"), 1},
    };
    for (const Case& c : cases) {
        sim.setReply(0x16, 0x90, c.startAnswer);
        const int before = sim.receivedCount();
        EXPECT_FALSE(scp.doReadCustomParam(transport, SaveCustomParam::EmvCapk, 0, 0)) << c.name;
        EXPECT_EQ(sent().size() - before, c.frames) << c.name;
    }
    // A refused part: no stop frame follows.
    sim.setReply(0x16, 0x90, hex("00000010"));
    // Cues are used up in order: the start command gets its normal answer, announcing 16 bytes,
    // and the first part gets the error reply.
    Sim::Cue ok;
    Sim::Cue refused;
    refused.replyId = 0x25;
    sim.pushCue(ok);
    sim.pushCue(refused);
    const int before = sim.receivedCount();
    EXPECT_FALSE(scp.doReadCustomParam(transport, SaveCustomParam::EmvCapk, 0, 0));
    EXPECT_EQ(sent().size() - before, 2);
    EXPECT_TRUE(scp.configString().isEmpty());
    EXPECT_TRUE(facade.seen().isEmpty());
}
