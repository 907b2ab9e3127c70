/*
 * Checks how identity, Ksn and status replies become text dictionaries, and what goes over the
 * link to ask for them. The parser tests wrap hand-made or simulator-made data in a reply and send
 * nothing. The last test runs the commands against the simulator and compares frames, callbacks
 * and the number of reply checks.
 */
#include "DeviceBytes.h"
#include "FakeFacade.h"

#include "reader/ipos-device/GetCardNo.h"
#include "reader/ipos-device/GetPosInfo.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosReaderSim.h"

#include <gtest/gtest.h>

using namespace zorv::ipos;
using namespace devicetest;
using Sim = zorv::sim::IPosReaderSim;

TEST(GetPosInfo, FullIdentity) {
    const TextDictionary d = GetPosInfo::parsePosId(reply(Sim::identityData(Sim::Identity())));
    // These are the simulator's default identity values, so a change there has to be made here
    // too. Comparing the whole dictionary also catches an extra or missing key.
    const TextDictionary expected{{"psamId", "0102030405060708"},
                                  {"posId", "A1B2C3D4E5F60718"},
                                  {"merchantId", "MERCHANT0001"},
                                  {"vendorCode", "ZV"},
                                  {"deviceNumber", "DEV-42"},
                                  {"psamNo", "PSAM-7"},
                                  {"csn", "CAFE0001"},
                                  {"tmk0Status", "01"},
                                  {"tmk1Status", "00"},
                                  {"tmk2Status", "00"},
                                  {"tmk3Status", "00"},
                                  {"tmk4Status", "00"},
                                  {"isKeyboard", "true"}};
    EXPECT_EQ(d, expected);
}

TEST(GetPosInfo, IdentityEndingEarlyGivesEmptyOptionalFields) {
    Sim::Identity id;
    // Only two fields are cleared, yet csn, the status fields and the keyboard flag come out empty
    // as well.
    id.deviceNumber.clear();
    id.psamNo.clear();
    const TextDictionary d = GetPosInfo::parsePosId(reply(Sim::identityData(id)));
    // The same 13 keys as in the full identity: optional fields stay in the dictionary with empty
    // text.
    EXPECT_EQ(d.size(), 13);
    EXPECT_EQ(d["vendorCode"], "ZV");
    for (const char* k : {"deviceNumber", "psamNo", "csn", "tmk0Status", "tmk1Status", "tmk2Status",
                          "tmk3Status", "tmk4Status", "isKeyboard"})
        EXPECT_EQ(d[k], "") << k;
}

TEST(GetPosInfo, KeyboardFlag) {
    // Seven text fields and five one-byte status fields come first, so the field added below is
    // the thirteenth, the keyboard flag.
    const QByteArray base = field("P") + field("I") + field("M") + field("V") + field("D") +
                            field("S") + field("C") + field(hex("00")).repeated(5);
    EXPECT_EQ(GetPosInfo::parsePosId(reply(base + field(hex("00"))))["isKeyboard"], "false");
    EXPECT_EQ(GetPosInfo::parsePosId(reply(base + field(hex("01"))))["isKeyboard"], "true");
}

TEST(GetPosInfo, ShortReplyReadsAsZeroBytesNeverAFailure) {
    // The reader identifier claims 8 bytes and only 2 follow: zeros stand in
    // for the rest; the frame's check byte is no part of the data.
    const CommandUplink r = reply(field("P") + hex("08ABCD"));
    const TextDictionary d = GetPosInfo::parsePosId(r);
    // The two bytes present are followed by six zero bytes, written as twelve zeros. The next
    // field finds no data at all and stays empty.
    EXPECT_EQ(d["posId"], "ABCD000000000000");
    EXPECT_EQ(d["merchantId"], "");
}

TEST(GetPosInfo, Ksn) {
    const TextDictionary d = GetPosInfo::parseKsn(reply(Sim::ksnData(Sim::Ksn())));
    EXPECT_EQ(d.keys(), QStringList({"emvKsn", "pinKsn", "trackKsn", "uid"}));
    EXPECT_EQ(d["uid"], "00112233");
    EXPECT_EQ(d["pinKsn"], "FFFF9876543210E00003");
}

TEST(GetPosInfo, Information) {
    // The default information ends after nine fields; the three later keys are still there, empty,
    // which makes 12.
    const QByteArray nine = Sim::infoData(Sim::Info());
    TextDictionary d = GetPosInfo::parsePosInfo(reply(nine));
    EXPECT_EQ(d.size(), 12);
    EXPECT_EQ(d["batteryLevel"], "4000mV");
    EXPECT_EQ(d["firmwareVersion"], "2.3.4");
    EXPECT_EQ(d["isCharging"], "false");
    EXPECT_EQ(d["isUsbConnected"], "true");
    EXPECT_EQ(d["isSupportedTrack3"], "false");
    for (const char* k : {"updateWorkKeyFlag", "isKeyboard", "batteryPercentage"})
        EXPECT_EQ(d[k], "") << k;

    d = GetPosInfo::parsePosInfo(
        reply(nine + field("skip") + field(hex("01")) + field(hex("00")) + field(hex("55"))));
    // Four fields were added but the count stays at 12: "skip" is read past without a key of its
    // own, and the other three fill keys that were empty. The battery byte is shown by its hex
    // digits, so 0x55 reads "55%" and not 85.
    EXPECT_EQ(d.size(), 12);
    EXPECT_EQ(d["updateWorkKeyFlag"], "true");
    EXPECT_EQ(d["isKeyboard"], "false");
    EXPECT_EQ(d["batteryPercentage"], "55%");
}

TEST(GetPosInfo, CommandsOnTheWireAndTheirCallbacks) {
    FakeFacade facade;
    VPosMemory transport;
    Sim sim(transport);
    transport.open();
    GetPosInfo gpi(&facade);

    // The 300 travels as two data bytes, high byte first: 012C. The time-out byte of that frame is
    // a separate 5.
    gpi.doSetSleepTime(transport, 300);
    gpi.doGetKsn(transport);
    gpi.doGetPosInfo(transport);
    GetCardNo(&facade).doSwipeCar(transport);
    // The fake facade accepts only id 24, so a reply with 25 is refused. The cue is pushed after
    // the first four commands so that it meets the fifth.
    Sim::Cue error;
    error.replyId = 0x25;
    sim.pushCue(error);
    gpi.doGetPosId(transport, 5); // refused by the reply check: no callback
    sim.sync();

    const QList<QByteArray> frames = sim.received();
    ASSERT_EQ(frames.size(), 5);
    EXPECT_EQ(frames[0].toHex(), Sim::frame(0x21, 0x20, 0xD0, 5, hex("012C")).toHex());
    EXPECT_EQ(frames[1].toHex(), Sim::frame(0x21, 0x11, 0x40, 5, {}).toHex());
    EXPECT_EQ(frames[2].toHex(), Sim::frame(0x21, 0x11, 0x30, 5, {}).toHex());
    EXPECT_EQ(frames[3].toHex(), Sim::frame(0x21, 0x10, 0x40, 30, {}).toHex());
    EXPECT_EQ(frames[4].toHex(), Sim::frame(0x21, 0x10, 0x00, 5, {}).toHex());
    // Five commands leave four lines. The Ksn reply arrives through the identity callback and is
    // recorded as "id".
    EXPECT_EQ(facade.calls, QStringList({"sleep 1", "id", "info", "card 6222020200112233445"}));
    // The refused reply was checked too, so the count is one above the number of lines.
    EXPECT_EQ(facade.checks, 5);
}
