/*
 * Runs the facade's key loading, MAC, PIN, firmware and user-data calls against a simulated reader
 * and checks both ends: the bytes the simulator received and the callbacks the listener recorded
 * as lines such as "mac CAFE". A typical case plugs the reader in, makes a call, waits for its
 * line and then settles, so that a surplus callback is still caught before the lines are compared.
 * Replies are scripted beforehand, because a call ends only when the simulator answers or a wait
 * runs out. Listener lines and received frames pile up within a test, hence the clearing and
 * counting between cases.
 */
#include "FacadeFixture.h"

#include "sim/ipos/IPosParamStore.h"

#include <functional>

namespace {
// The numbers in these names count different things. Key16 holds 16 bytes in 32 hex digits, while
// the other three are named by their digits: Check8 is 4 bytes, Mac32 16 bytes and Pin16 8 bytes.
const QString Key16 = QStringLiteral("00112233445566778899AABBCCDDEEFF");
const QString Check8 = QStringLiteral("12345678");
const QString Mac32 = QStringLiteral("0102030405060708090A0B0C0D0E0F10");
const QString Pin16 = QStringLiteral("A1A2A3A4A5A6A7A8");

using Call = std::function<void(MPOSService&)>;

class KeyOperations : public FacadeTest {
protected:
    // Replies are chosen by command code and sub-code. The CAFE set for code 0x11 comes back in
    // the "mac" and "tdes" lines, while code 0x10 needs only an empty reply. The 0x16 replies hold
    // length-prefixed fields: 02 before ABCD, and for 0xD0 a two-byte 0002 before D1D2, then 01
    // before E1.
    KeyOperations() {
        for (quint8 sub : {0x10, 0x11, 0x12, 0x20})
            sim.setReply(0x11, sub, hex("CAFE"));
        for (quint8 sub : {0xF0, 0xF1, 0xE2, 0xE3})
            sim.setReply(0x10, sub, {});
        for (quint8 sub : {0xE0, 0xE1, 0xE2})
            sim.setReply(0x16, sub, hex("02ABCD"));
        sim.setReply(0x16, 0xD0, hex("0000 0002 D1D2 01E1"));
    }
    // Wraps the data with the simulator's own framing, so the tables below need to spell out only
    // the code, sub-code, time-out in seconds and data.
    static QByteArray command(quint8 code, quint8 sub, quint8 seconds, const QByteArray& data) {
        return Sim::frame(0x21, code, sub, seconds, data);
    }
};
} // namespace

TEST_F(KeyOperations, PayloadsOnTheWireAndTheirOneAnswer) {
    struct Case {
        const char* name;
        Call call;
        QList<QByteArray> frames;
        const char* answer;
    };
    const QByteArray key = hex("00112233445566778899AABBCCDDEEFF");
    // The two-argument work key call fills an 8-digit check value up to 8 bytes with zeros. The
    // master key cases send the same 4 bytes unpadded.
    const QByteArray check16 = hex("1234567800000000");
    // The leading 0x18 is 24: 16 key bytes and 8 check bytes under one length.
    const QByteArray pinPair = hex("18") + key + check16;
    // Work key data is three length-prefixed slots, an empty one being a single 00, with the index
    // added only when the caller gives one. In the RSA case 0009 covers what follows it: 2 + 4
    // bytes for the first field and 2 + 1 for the second. The transfer key case sends two frames
    // but still ends in one callback.
    const Case cases[] = {
        {"work key with an 8-digit check value",
         [](MPOSService& f) { f.udpateWorkKey(Key16, Check8); },
         {command(0x10, 0xF0, 5, pinPair + pinPair + hex("00"))},
         "workkey 0"},
        {"empty track key drops its check value",
         [](MPOSService& f) { f.udpateWorkKey(Key16, "AB", "", "CD", Key16, "EF"); },
         {command(0x10, 0xF0, 5, hex("11") + key + hex("AB 00 11") + key + hex("EF"))},
         "workkey 0"},
        {"work key with index and time-out",
         [](MPOSService& f) { f.udpateWorkKey("AA", "", "", "", "", "", 4, 9); },
         {command(0x10, 0xF0, 9, hex("01AA 00 00 04"))},
         "workkey 0"},
        {"work key then transfer key",
         [](MPOSService& f) { f.udpateWorkKey("AA", "BB", "", "", "", "", "C1C2", "D1", 1, 6); },
         {command(0x10, 0xF0, 6, hex("02AABB 00 00 01")), command(0x10, 0xF1, 6, hex("03C1C2D1"))},
         "workkey 0"},
        {"master key",
         [](MPOSService& f) { f.setMasterKey(Key16, Check8); },
         {command(0x10, 0xE2, 5, key + hex("12345678"))},
         "masterkey 1"},
        {"master key with index",
         [](MPOSService& f) { f.setMasterKey(Key16, Check8, 4, 8); },
         {command(0x10, 0xE2, 8, key + hex("12345678 04"))},
         "masterkey 1"},
        {"MAC key encrypt",
         [](MPOSService& f) { f.MacKeyEncrypt(Pin16); },
         {command(0x11, 0x11, 5, hex("000000") + hex("A1A2A3A4A5A6A7A8"))},
         "mac CAFE"},
        {"single MAC",
         [](MPOSService& f) { f.calcMacSingle(Mac32); },
         {command(0x11, 0x10, 5, QByteArray::fromHex(Mac32.toLatin1()))},
         "mac CAFE"},
        {"double MAC takes index 5",
         [](MPOSService& f) { f.calcMacDouble(Mac32, 5, 6); },
         {command(0x11, 0x12, 6, QByteArray::fromHex(Mac32.toLatin1()) + hex("05"))},
         "mac CAFE"},
        {"PIN key",
         [](MPOSService& f) { f.pinKey_TDES(1, Pin16, 7); },
         {command(0x11, 0x20, 7, hex("0000 01 A1A2A3A4A5A6A7A8"))},
         "tdes CAFE"},
        {"RSA public key",
         [](MPOSService& f) { f.downloadRsaPublicKey("A000000003", "01", "B1B2B3B4", "03", 9); },
         {command(0x16, 0xD0, 9, hex("0000 00 05A000000003 0101 0009 0004B1B2B3B4 000103"))},
         "rsa"},
        {"master-key step 2 with empty randoms",
         [](MPOSService& f) { f.updateMasterKey(2, "", "", "", "", 5); },
         {command(0x16, 0xE1, 5, hex("0000"))},
         "update 1"},
        {"master-key step 3",
         [](MPOSService& f) { f.updateMasterKey(3, "", "", "C1C2", "", 5); },
         {command(0x16, 0xE2, 5, hex("02C1C2 00"))},
         "update 1"},
        {"random master key, step 1",
         [](MPOSService& f) { f.updateMasterKeyRandom(1, "3", "", "", 5); },
         {command(0x10, 0xE3, 5, hex("0000 03 01 10"))},
         "update 1"},
        {"random master key, step 2",
         [](MPOSService& f) { f.updateMasterKeyRandom(2, "0", "C1C2", "D1", 5); },
         {command(0x10, 0xE3, 5, hex("0000 00 02 02C1C2 01D1"))},
         "update 1"},
    };
    plugIn();
    int total = 0;
    for (const Case& c : cases) {
        listener->lines.clear();
        c.call(facade);
        ASSERT_TRUE(waitFor(c.answer)) << c.name;
        // The expected line has already arrived here. Settling gives a second, unwanted callback
        // the time to show up in the exact comparison below.
        settle();
        EXPECT_EQ(listener->seen(), QStringList{c.answer}) << c.name;
        EXPECT_TRUE(facade.isIdle()) << c.name;
        // The simulator still holds the frames of earlier cases, so only those past the running
        // total belong to this one.
        const QList<QByteArray> got = sim.received().mid(total);
        total += got.size();
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(got.size(), c.frames.size()) << c.name;
        for (int i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].toHex(), c.frames[i].toHex()) << c.name << " frame " << i;
    }
    EXPECT_TRUE(listener->allOnMain);
}

// Arguments are checked before anything is sent, so the simulator's count must still be zero after
// the whole table. Some cases sit just past a value the payload test accepts: master key index 4
// passes and 5 is refused, double MAC index 5 passes and 6 is refused.
TEST_F(KeyOperations, RefusedArgumentsGiveErrorSevenAndSendNothing) {
    struct Case {
        const char* name;
        Call call;
    };
    // 600 digits make 300 bytes, more than the 255 that a one-byte length can express.
    const QString longKey(600, QLatin1Char('A'));
    const Case cases[] = {
        {"master key index 5",
         [](MPOSService& f) {
             f.setMasterKey(Key16, Check8, 5, 5);
         }},
        {"work key index 5",
         [](MPOSService& f) {
             f.udpateWorkKey("AA", "", "", "", "", "", 5);
         }},
        {"double MAC index 6",
         [](MPOSService& f) {
             f.calcMacDouble(Mac32, 6, 5);
         }},
        {"MAC key encrypt of 20 digits",
         [](MPOSService& f) {
             f.MacKeyEncrypt("0123456789ABCDEF0123");
         }},
        {"single MAC not hex",
         [](MPOSService& f) {
             // The length is right at 32 characters; only the final G makes it invalid.
             f.calcMacSingle("0102030405060708090A0B0C0D0E0F1G");
         }},
        {"PIN block of 14 digits",
         [](MPOSService& f) {
             // 14 digits are 7 bytes, one short of the 8 that Pin16 supplies.
             f.pinKey_TDES(1, "A1A2A3A4A5A6A7", 5);
         }},
        {"PIN key index 10",
         [](MPOSService& f) {
             f.pinKey_TDES(10, Pin16, 5);
         }},
        {"RSA empty exponent",
         [](MPOSService& f) {
             f.downloadRsaPublicKey("A000000003", "01", "B1B2", "", 5);
         }},
        {"RSA identifier of 10 bytes",
         [](MPOSService& f) {
             f.downloadRsaPublicKey("A0000000030000000000", "01", "B1B2", "03", 5);
         }},
        {"master-key step 4",
         [](MPOSService& f) {
             f.updateMasterKey(4, "", "", Key16, "", 5);
         }},
        {"master-key step 3 without key",
         [](MPOSService& f) {
             // Step 2 accepts empty strings, as the payload test shows, but step 3 must have the
             // key in its fourth argument.
             f.updateMasterKey(3, "", "", "", "", 5);
         }},
        {"random step 2 without key",
         [](MPOSService& f) {
             f.updateMasterKeyRandom(2, "1", "", "", 5);
         }},
        {"random key index not a number",
         [](MPOSService& f) {
             f.updateMasterKeyRandom(1, "x", "", "", 5);
         }},
        {"work-key length past one byte",
         [longKey](MPOSService& f) {
             f.udpateWorkKey(longKey, "", "", "", "", "");
         }},
        {"work key with a space",
         [](MPOSService& f) {
             // QByteArray::fromHex skips characters that are not hex digits and would turn this
             // into AABB, so the text has to be checked before it is converted.
             f.udpateWorkKey("AA BB", "11223344");
         }},
        {"transfer key without check",
         [](MPOSService& f) {
             // The first key is acceptable by itself, yet it must not go out either: the transfer
             // key is checked before the first frame is sent.
             f.udpateWorkKey("AA", "", "", "", "", "", "C1", "", 1, 5);
         }},
        {"firmware of only a header",
         [](MPOSService& f) {
             f.updatePosFirmware(QByteArray(32, 'h'), "addr");
         }},
        {"raw work key not hex",
         [](MPOSService& f) {
             f.udpateWorkKey(QStringLiteral("XY"));
         }},
    };
    plugIn();
    // A marker in the string where work key data is also put together. A refused call that had
    // already begun to build its data there would overwrite it.
    facade.setM_updateFirmware("0A0B");
    for (const Case& c : cases) {
        listener->lines.clear();
        c.call(facade);
        ASSERT_TRUE(waitFor("error 7")) << c.name;
        settle();
        EXPECT_EQ(listener->seen(), QStringList{"error 7"}) << c.name;
        EXPECT_EQ(facade.m_updateFirmware(), "0A0B") << c.name;
        EXPECT_TRUE(facade.isIdle()) << c.name;
    }
    EXPECT_EQ(sim.receivedCount(), 0);
}

// Three failures times eight calls: whichever way the reader fails, the caller gets one error and
// the facade is idle again. The last call would normally send two frames, so it also shows that a
// failure on the way does not add a second answer.
TEST_F(KeyOperations, EveryFailureIsOneAnswer) {
    Sim::Cue corrupt;
    corrupt.corruptCheckByte = true;
    Sim::Cue silent;
    silent.silent = true;
    Sim::Cue readerTimeout;
    // The reader answers, but with the reply id that means its own time-out. That is reported as
    // error 13, unlike a reply that is damaged or missing, which gives error 0.
    readerTimeout.replyId = 0x25;
    const struct {
        const char* name;
        Sim::Cue cue;
        const char* error;
    } failures[] = {{"bad check byte", corrupt, "error 0"},
                    {"silence", silent, "error 0"},
                    {"reader's time-out", readerTimeout, "error 13"}};
    const Call calls[] = {
        [](MPOSService& f) { f.udpateWorkKey(Key16, Check8); },
        [](MPOSService& f) { f.setMasterKey(Key16, Check8); },
        [](MPOSService& f) { f.calcMacSingle(Mac32); },
        [](MPOSService& f) { f.pinKey_TDES(0, Pin16, 5); },
        [](MPOSService& f) { f.downloadRsaPublicKey("A0", "01", "B1", "03", 5); },
        [](MPOSService& f) { f.updateMasterKey(2, "01", "02", "", "", 5); },
        [](MPOSService& f) { f.updateMasterKeyRandom(1, "0", "", "", 5); },
        [](MPOSService& f) { f.udpateWorkKey("AA", "", "", "", "", "", "C1", "D1", 1, 5); },
    };
    plugIn();
    for (const auto& failure : failures) {
        for (size_t i = 0; i < std::size(calls); ++i) {
            listener->lines.clear();
            sim.pushCue(failure.cue);
            // Taken before the call, since the call's own frame raises the count. It is the total
            // the simulator reaches once the command has arrived.
            const int frames = sim.receivedCount() + 1;
            calls[i](facade);
            // Only silence needs the wait to run out; the other two failures come with a reply
            // that ends the call at once.
            if (failure.cue.silent) {
                EXPECT_TRUE(runOutSilence(frames)) << i;
            }
            ASSERT_TRUE(waitFor(failure.error)) << failure.name << " " << i;
            settle();
            EXPECT_EQ(listener->seen(), QStringList{failure.error}) << failure.name << " " << i;
            EXPECT_TRUE(facade.isIdle()) << failure.name << " " << i;
        }
    }
}

TEST_F(KeyOperations, NoReaderAndASecondCall) {
    facade.calcMacSingle(Mac32);
    ASSERT_TRUE(waitFor("no reader"));
    settle();
    EXPECT_EQ(listener->seen(), QStringList{"no reader"});

    plugIn();
    Sim::Cue hold;
    hold.hold = true;
    sim.pushCue(hold);
    facade.setMasterKey(Key16, Check8);
    // The second call must find the first one in progress, so wait until its command has reached
    // the reader.
    ASSERT_TRUE(test::runUntil([&] { return sim.receivedCount() == 1; }));
    facade.calcMacSingle(Mac32); // refused: ends the first
    ASSERT_TRUE(waitFor("error 5"));
    EXPECT_TRUE(runOutTeardownWait());
    // State 2 marks the reset as finished. Releasing the held reply only now makes it arrive too
    // late for the operation it belonged to.
    ASSERT_TRUE(test::runUntil([&] { return facade.rstState() == 2; }));
    sim.release();
    settle();
    EXPECT_FALSE(listener->has("masterkey 1"));
    EXPECT_FALSE(listener->has("mac CAFE"));
    // Counted rather than compared as a whole list, because "no reader" from the first half is
    // still among the lines.
    EXPECT_EQ(listener->seen().count("error 5"), 1);
    EXPECT_TRUE(facade.isIdle());
}

// The direct forms use a link the test opens and closes itself, and they can be called one after
// another without a busy error. They still check their arguments: five calls leave four frames.
TEST_F(KeyOperations, DirectFormsRunOnTheOpenLink) {
    plugIn();
    ASSERT_TRUE(facade.connect());
    facade.calcMacSingleNoCheck(Mac32, 3);
    facade.calcMacDoubleNoCheck(Mac32, 2, 3);
    facade.MacKeyEncryptNoCheck(Pin16, 3);
    facade.pinKey_TDESNoCheck(1, Pin16, 3);
    facade.calcMacSingleNoCheck("0102", 3); // refused before the link
    ASSERT_TRUE(waitFor("error 7"));
    facade.disConnect();
    settle();
    EXPECT_EQ(listener->seen(),
              QStringList({"mac CAFE", "mac CAFE", "mac CAFE", "tdes CAFE", "error 7"}));
    const QList<QByteArray> got = sim.received();
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[1].toHex(),
              command(0x11, 0x12, 3, QByteArray::fromHex(Mac32.toLatin1()) + hex("02")).toHex());
    EXPECT_EQ(got[3].toHex(), command(0x11, 0x20, 3, hex("0000 01 A1A2A3A4A5A6A7A8")).toHex());

    // Only stores the data and reports success. 02 is the joint length of AA and BB, the two 00
    // bytes are the empty slots and 03 is the index.
    EXPECT_TRUE(facade.setWorkKeyStr("AA", "BB", "", "", "", "", 3));
    EXPECT_EQ(facade.m_updateFirmware(), "02AABB000003");
}

// Given a single string, udpateWorkKey takes it as a firmware image in hex. The outcome comes
// through the work key callback too, but as 2 where loaded keys give 0.
TEST_F(KeyOperations, FirmwareThroughTheFacade) {
    plugIn();
    sim.setReply(0x40, 0x00, {});
    sim.setReply(0x40, 0x10, {}, 3);
    // The 256 bytes run from 255 down to 0, so no value occurs twice and a block cut at the wrong
    // offset cannot match.
    QByteArray image(256, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(255 - i);
    facade.udpateWorkKey(QString::fromLatin1(image.toHex()));
    ASSERT_TRUE(waitFor("workkey 2"));
    settle();
    const QList<QByteArray> got = sim.received();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[1].toHex(), command(0x40, 0x00, 10, hex("0008") + image.mid(128)).toHex());
    EXPECT_EQ(listener->seen(), QStringList{"workkey 2"});
}

TEST_F(KeyOperations, UserDataAndConfigurationRoundTrips) {
    zorv::sim::IPosParamStore store;
    sim.setResponder(store.responder());
    plugIn();
    // Steps of 31 modulo 256 repeat only after 256 bytes (07, 26, 45 and so on), so a chunk
    // shifted by less than that shows up in the comparison.
    QByteArray data(600, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + 7);
    // toHex gives lower-case digits, while the facade reports what it read in upper case.
    const QString text = QString::fromLatin1(data.toHex()).toUpper();
    facade.saveUserData(0, text);
    ASSERT_TRUE(waitFor("config 1 "));
    settle();
    facade.readUserData(0, 600);
    ASSERT_TRUE(waitFor("config 1 " + text));
    settle();

    facade.updateEmvConfig("A1A2", "B1B2B3");
    // The earlier save left the same line behind, so waiting for its mere presence would succeed
    // at once. The second occurrence is the one that belongs to this call.
    ASSERT_TRUE(test::runUntil([&] { return listener->seen().count("config 1 ") == 2; }));
    settle();
    facade.readEmvCapkConfig();
    ASSERT_TRUE(waitFor("config 1 B1B2B3"));
    settle();
    EXPECT_EQ(store.block(0x00), hex("A1A2"));

    // An odd number of digits, an empty second part and a read that is too long. The calls follow
    // each other without waiting and still give error 7 rather than busy, since a refused call
    // does not occupy the facade.
    listener->lines.clear();
    facade.saveUserData(0, "ABC");
    facade.updateEmvConfig("A1A2", "");
    facade.readUserData(0, 30721);
    ASSERT_TRUE(test::runUntil([&] { return listener->seen().size() == 3; }));
    settle();
    EXPECT_EQ(listener->seen(), QStringList({"error 7", "error 7", "error 7"}));
}
