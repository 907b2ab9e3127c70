/*
 * Checks the trade commands from both ends: the data fields DoTrade builds, and the dictionaries
 * and facade calls it makes from the reader's replies. Most tests call a builder or parser
 * directly on hand-made bytes, while one runs a whole exchange over the in-memory transport to fix
 * the order of the facade's calls. Packet's DES key is set on the class and not on an object, so
 * the tests that depend on a MAC set it themselves first. The last two tests cover the amount
 * handshake, one of them with a second thread answering a blocked call under a hand-driven clock.
 */
#include "DeviceBytes.h"
#include "FakeFacade.h"

#include "reader/ipos-device/DoTrade.h"
#include "reader/ipos-device/Packet.h"
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos-device/VPosMemory.h"
#include "reader/ipos-device/WaitSetAmount.h"
#include "sim/ipos/IPosReaderSim.h"

#include <gtest/gtest.h>

using namespace zorv::ipos;
using namespace devicetest;
using Sim = zorv::sim::IPosReaderSim;

namespace {
// The reply is framed and parsed again, so the code under test sees a real packet with header and
// check byte. The fourth argument of frame, which holds the seconds in a command, holds the result
// byte here.
CommandUplink tradeReply(const QByteArray& data, quint8 id = CmdId::Final, quint8 result = 0) {
    return CommandUplink(std::make_shared<const Packet>(
        Packet::fromBytes(Sim::frame(id, 0x16, 0x20, result, data))));
}

// A standard-layout card-data reply of card kind `kind`, cut after `fields`
// of its 16 fields.
QByteArray standardReply(quint8 kind, int fields = 16) {
    // The order is that of the wire. The entry 25 48 00 is the one not wrapped by field(): three
    // bare bytes that are read back as the track lengths 37, 72 and 0.
    QList<QByteArray> parts = {field(hex("A1A2")),
                               field(hex("B1B2B3")),
                               field(hex("C1")),
                               field("FMT"),
                               field("622202******1234"),
                               field("2812"),
                               field("201"),
                               field("TARO YAMADA"),
                               field(hex("0102030405060708")),
                               field(hex("FFFF0001")),
                               field(hex("FFFF0002")),
                               field(hex("1111")),
                               field(hex("2222")),
                               field("PSAM9"),
                               hex("254800"),
                               field(hex("E0E1E2"))};
    QByteArray data;
    data.append(char(kind));
    // The second byte picks the layout: 0 is the standard one, while the MAC-protected and compact
    // replies further down carry 11 and 20 (hex) here.
    data.append(char(0));
    for (int i = 0; i < fields; ++i)
        data.append(parts[i]);
    return data;
}
} // namespace

TEST(PollCard, DataFieldOfTheExampleTrade) {
    FakeFacade facade;
    // Both flags start opposite to what is expected afterwards, so that the change made by
    // building the data is visible. Building is therefore not free of side effects: a second call
    // on the same facade starts from other flags.
    facade.inputAmount = true;
    facade.displayAmount = false;
    DoTrade trade(&facade);
    PollCardTerms terms;
    terms.amount = "100";
    terms.terminalTime = "20240101120000";
    terms.cardTradeMode = 0;
    const CommandData data = trade.pollCardData(terms);
    ASSERT_TRUE(data.ok());
    // In order: 03 and the ASCII digits of 100, 01 for mode 0, no symbol, a zero doTradeMode, then
    // 07 and the time packed two digits to a byte. Two zero lengths stand for the missing random
    // and extra. Near the end come the defaults, type 01 and currency 0156, and a last 00 for the
    // empty display text.
    EXPECT_EQ(data.bytes.toHex(' '), hex("03313030010000072024010112000000000001000101560"
                                         "0")
                                         .toHex(' '));
    EXPECT_EQ(data.bytes.size(), 24);
    EXPECT_FALSE(facade.inputAmount) << "the input flag is used once";
    EXPECT_TRUE(facade.displayAmount);
}

// The reader end of a link that notes each command among the facade's calls
// and answers it at once with no card data.
class NotingReader : public VPosMemoryPeer {
public:
    NotingReader(FakeFacade& facade, VPosMemory& transport)
        : facade(facade), transport(transport) {}
    // The note is made before the answer is delivered, and both happen while the command is being
    // handed over. A "waiting" that was recorded ahead of the command would thus show up first in
    // the list.
    void onPhoneBytes(const QByteArray&) override {
        facade.record("command", {});
        transport.deliver(Sim::frame(CmdId::Final, 0x16, 0x20, 0, hex("0003")));
    }
    FakeFacade& facade;
    VPosMemory& transport;
};

TEST(PollCard, TheCardholderIsAskedOnceTheReaderHasTheCommand) {
    FakeFacade facade;
    VPosMemory transport;
    // The reader keeps references to the facade and the transport, so it is declared after both.
    NotingReader reader(facade, transport);
    transport.attach(&reader);
    transport.setEsc(&facade);
    transport.open();
    DoTrade trade(&facade);
    PollCardTerms terms;
    terms.amount = "100";
    EXPECT_TRUE(trade.doTrade(transport, terms));
    EXPECT_EQ(facade.seen(), QStringList({"command", "waiting", "trade 0"}));
}

TEST(PollCard, FieldsAndTheirCodes) {
    struct Case {
        const char* name;
        PollCardTerms terms;
        qint64 doTradeMode;
        int offset;       // into the data field
        const char* want; // hex at that offset
    };
    // The amount is fixed at one character because the offsets in the table count on it; a longer
    // amount would move the fields behind it.
    const auto with = [](auto change) {
        PollCardTerms t;
        t.amount = "1";
        change(t);
        return t;
    };
    // amount "1": A=1 → mode byte at 2, I at 3; with no symbol, time, random,
    // extra: doTradeMode at 4, key index at 8, type at 11, currency at 12.
    const Case cases[] = {
        {"mode 0 is code 1", with([](auto& t) { t.cardTradeMode = 0; }), 0, 2, "01"},
        {"mode 2 is code 3", with([](auto& t) { t.cardTradeMode = 2; }), 0, 2, "03"},
        {"mode 6 is code 7", with([](auto& t) { t.cardTradeMode = 6; }), 0, 2, "07"},
        {"mode 7 is code 3", with([](auto& t) { t.cardTradeMode = 7; }), 0, 2, "03"},
        {"mode -1 is code 3", with([](auto& t) { t.cardTradeMode = -1; }), 0, 2, "03"},
        {"check-card mode", with([](auto&) {}), 1, 4, "01"},
        {"key index low byte", with([](auto& t) { t.keyIndex = 0x104; }), 0, 8, "04"},
        {"missing type and currency", with([](auto&) {}), 0, 11, "010156"},
        {"type 04", with([](auto& t) { t.transactionType = "04"; }), 0, 11, "04"},
        {"currency 392", with([](auto& t) { t.currencyCode = "392"; }), 0, 12, "0392"},
        {"currency 0840", with([](auto& t) { t.currencyCode = "0840"; }), 0, 12, "0840"},
        {"symbol", with([](auto& t) { t.amtIcon = "02"; }), 0, 3, "0102"},
        {"display text", with([](auto& t) { t.customDisplay = "C8CB"; }), 0, 14, "02C8CB"},
    };
    for (const Case& c : cases) {
        // The trade mode reaches the builder through the facade and not the terms. A new facade
        // for each case also keeps the flags changed by one build out of the next.
        FakeFacade facade;
        facade.tradeMode = c.doTradeMode;
        DoTrade trade(&facade);
        const CommandData data = trade.pollCardData(c.terms);
        ASSERT_TRUE(data.ok()) << c.name;
        const QByteArray want = QByteArray::fromHex(c.want);
        EXPECT_EQ(data.bytes.mid(c.offset, want.size()).toHex(), want.toHex()) << c.name;
    }
}

TEST(PollCard, RefusedFieldsSendNothing) {
    struct Case {
        const char* name;
        PollCardTerms terms;
        zorv::ErrorPrefix error;
    };
    // The length of extra goes into one byte, so 255 is the most that can be announced and 256 is
    // the first length refused.
    PollCardTerms longExtra;
    longExtra.extra = QString(256, 'x');
    PollCardTerms longestExtra;
    longestExtra.extra = QString(255, 'x');
    PollCardTerms badTime;
    badTime.terminalTime = "2024010112000G";
    PollCardTerms badCurrency;
    badCurrency.currencyCode = "39";
    // Five hex digits do not make whole bytes.
    PollCardTerms badRandom;
    badRandom.random = "12345";
    const Case cases[] = {
        {"extra of 256 bytes", longExtra, zorv::ErrorPrefix::InputOutOfRange},
        {"time not hex", badTime, zorv::ErrorPrefix::InputInvalidFormat},
        {"currency of two digits", badCurrency, zorv::ErrorPrefix::InputInvalidFormat},
        {"odd random", badRandom, zorv::ErrorPrefix::InputInvalidFormat},
    };
    for (const Case& c : cases) {
        FakeFacade facade;
        const CommandData data = DoTrade(&facade).pollCardData(c.terms);
        EXPECT_EQ(data.error, c.error) << c.name;
        // A refusal leaves no half-built data behind, so an error and usable bytes do not occur
        // together here.
        EXPECT_TRUE(data.bytes.isEmpty()) << c.name;
    }
    FakeFacade facade;
    EXPECT_TRUE(DoTrade(&facade).pollCardData(longestExtra).ok()) << "255 bytes still fit";
}

TEST(PinEntry, DataField) {
    // The digits travel as ASCII behind a one-byte length: 04 31 32 33 34. An empty PIN is
    // accepted and gives length 00.
    EXPECT_EQ(DoTrade::pinEntryData("1234").bytes, hex("06043132333400"));
    EXPECT_EQ(DoTrade::pinEntryData("").bytes, hex("060000"));
    EXPECT_EQ(DoTrade::pinEntryData(QString(256, '1')).error, zorv::ErrorPrefix::InputOutOfRange);
}

TEST(PinEntry, ReplyGivesKsnAndBlock) {
    // The first byte is skipped; after it come two fields with a length in front, the KSN of 3
    // bytes and the block of 2.
    const TextDictionary d = DoTrade::parsePin(tradeReply(hex("00 03 AABBCC 02 1122")));
    EXPECT_EQ(d, (TextDictionary{{"pinKsn", "AABBCC"}, {"pinBlock", "1122"}}));
}

TEST(MacTrade, DataEndsWithTheMacOfWhatPrecedesIt) {
    Packet::setDesKey(hex("0123456789ABCDEF"));
    const CommandData data = DoTrade::macTradeData(0x105, "RND", "100", "");
    ASSERT_TRUE(data.ok());
    // Of 0x105 just the low byte 05 is sent. The two texts follow with their lengths, and the
    // closing 00 is the length of the empty last argument.
    const QByteArray body = hex("05 03") + "RND" + hex("03") + "100" + hex("00");
    EXPECT_EQ(data.bytes.left(body.size()).toHex(), body.toHex());
    // The expected MAC comes from Packet::calMac itself, so this checks which bytes are covered
    // and where the MAC stands, not the algorithm.
    EXPECT_EQ(data.bytes.mid(body.size()), *Packet::calMac(body, body.size()));
}

TEST(TradeReply, StandardLayoutFull) {
    const TextDictionary d = DoTrade::parseStandard(tradeReply(standardReply(0)));
    // Binary fields become upper-case hex and text fields stay as they are. encTracks joins the
    // second and third track fields, B1B2B3 and C1, without a separator.
    EXPECT_EQ(d.size(), 21);
    EXPECT_EQ(d["encTrack1"], "A1A2");
    EXPECT_EQ(d["encTracks"], "B1B2B3C1");
    EXPECT_EQ(d["maskedPAN"], "622202******1234");
    EXPECT_EQ(d["cardholderName"], "TARO YAMADA");
    EXPECT_EQ(d["pinKsn"], "FFFF0002");
    EXPECT_EQ(d["trackRandomNumber"], "1111");
    EXPECT_EQ(d["psamNo"], "PSAM9");
    EXPECT_EQ(d["track1Length"], "37");
    EXPECT_EQ(d["track2Length"], "72");
    EXPECT_EQ(d["track3Length"], "0");
    EXPECT_EQ(d["encPAN"], "E0E1E2");
    EXPECT_EQ(d["ksn"], "");
}

TEST(TradeReply, StandardLayoutEndingAfterThePinKsn) {
    const TextDictionary d = DoTrade::parseStandard(tradeReply(standardReply(0, 11)));
    // The reply ends after 11 fields, yet the dictionary has the same 21 entries as a full one:
    // missing fields are present as empty strings, so a listener can count on the keys.
    EXPECT_EQ(d.size(), 21);
    for (const char* key : {"trackRandomNumber", "pinRandomNumber", "psamNo", "track1Length",
                            "track2Length", "track3Length", "encPAN"})
        EXPECT_EQ(d[key], "") << key;
    EXPECT_EQ(d["pinKsn"], "FFFF0002");
}

TEST(TradeReply, StandardLayoutCutShortReadsNoFurtherThanTheReply) {
    // A field announcing 200 bytes with 2 present: zero bytes beyond, never
    // the frame's check byte or memory past it.
    const TextDictionary d = DoTrade::parseStandard(tradeReply(hex("0000C8AABB")));
    // The announced 200 bytes are kept as the length: AABB, then 198 missing bytes as 396 zero
    // digits. Nothing is left for the next field, which comes out empty.
    EXPECT_EQ(d["encTrack1"], "AABB" + QString(396, '0'));
    EXPECT_EQ(d["encTrack2"], "");
}

TEST(TradeReply, MacProtectedLayout) {
    Packet::setDesKey(hex("0123456789ABCDEF"));
    QByteArray data = hex("0211");
    data += hex("03 AABBCC");       // track block with its length
    data += QByteArray(12, '\x01'); // PIN block
    data += QByteArray(8, '\x02');  // PSAM
    data += QByteArray(10, '\x03'); // reader
    data += QByteArray(8, '\x04');  // MAC block
    // The four blocks above have fixed sizes and no length byte; these six fields have one.
    // Together with the track block that makes the 11 entries.
    data += field("01") + field("4111********1111") + field("2901") + field("101") +
            field("HANAKO") + field(hex("7777"));
    // The MAC covers the data from its first byte, the kind and layout bytes included.
    const QByteArray good = data + *Packet::calMac(data, data.size());
    const std::optional<TextDictionary> d = DoTrade::parseMacProtected(tradeReply(good));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), 11);
    EXPECT_EQ((*d)["trackblock"], "03AABBCC");
    EXPECT_EQ((*d)["posId"], "03030303030303030303");
    EXPECT_EQ((*d)["maskedPAN"], "4111********1111");
    EXPECT_EQ((*d)["activateCode"], "7777");

    // Byte 5 is the last track byte, CC; flipping its lowest bit gives CD under an unchanged MAC,
    // and the whole reply is refused.
    QByteArray tampered = good;
    tampered[5] = char(tampered[5] ^ 1);
    EXPECT_FALSE(DoTrade::parseMacProtected(tradeReply(tampered)));
    EXPECT_FALSE(DoTrade::parseMacProtected(tradeReply(hex("0211AABB"))))
        << "a reply shorter than a MAC proves nothing";
}

TEST(TradeReply, CompactLayout) {
    // One length covers the track block and the random number behind it: of the 7 bytes, the last
    // 4 are the random number and the 3 before them the track block.
    QByteArray data = hex("0020 07 AABBCC 01020304"); // X = 3 + 4
    data += QByteArray(10, '\x05') + QByteArray(8, '\x06') + QByteArray(8, '\x07');
    data += field(hex("99")) + field("02") + field("5555********4444") + field("3001") +
            field("201") + field("JIRO") + hex("25 48 00");
    const TextDictionary d = DoTrade::parseCompact(tradeReply(data));
    EXPECT_EQ(d.size(), 14);
    EXPECT_EQ(d["trackblock"], "AABBCC");
    EXPECT_EQ(d["trackRandomNumber"], "01020304");
    EXPECT_EQ(d["psamId"], "0606060606060606");
    EXPECT_EQ(d["pinblock"], "99");
    EXPECT_EQ(d["cardholderName"], "JIRO");
    EXPECT_EQ(d["track2Length"], "72");
}

TEST(TradeReply, KindsAndStatusesGiveTheirResults) {
    Packet::setDesKey(hex("0123456789ABCDEF"));
    struct Case {
        const char* name;
        CommandUplink reply;
        bool over;
        QStringList calls;
    };
    // A chip card is the one case that returns false, meaning the trade goes on. A nonzero result
    // byte is reported before the card data counts, and a reply with id 0x25 ends the trade
    // without any further call. Kinds 3, 4 and 5 become trade results 7, 8 and 9, while kind 9
    // becomes 1.
    const Case cases[] = {
        {"chip card", tradeReply(hex("0100")), false, {"trade 2"}},
        {"chip card whatever the status", tradeReply(hex("0103")), false, {"trade 2"}},
        {"no card data", tradeReply(hex("0003")), true, {"trade 0"}},
        {"kind 3", tradeReply(standardReply(3)), true, {"trade 7"}},
        {"kind 4", tradeReply(standardReply(4)), true, {"trade 8"}},
        {"kind 5", tradeReply(standardReply(5)), true, {"trade 9"}},
        {"kind 9", tradeReply(standardReply(9)), true, {"trade 1"}},
        {"result byte not 0", tradeReply(hex("0000"), CmdId::Final, 1), true, {"error 0"}},
        {"bad MAC", tradeReply(hex("0011") + QByteArray(60, '\x01')), true, {"error 1"}},
        // The reader keeps waiting; its next answer never comes here.
        {"bad swipe", tradeReply(hex("0002")), true, {"trade 3"}},
        {"rejected reply", tradeReply(hex("0000"), 0x25), true, {}},
    };
    for (const Case& c : cases) {
        FakeFacade facade;
        DoTrade trade(&facade);
        VPosMemory transport;
        EXPECT_EQ(trade.checkDoTradeResult(transport, c.reply), c.over) << c.name;
        EXPECT_EQ(facade.calls, c.calls) << c.name;
    }
}

TEST(AmountHandShake, ConfirmedBeforeTheTradeAsksNothing) {
    FakeFacade facade;
    WaitSetAmount wait(&facade);
    wait.confirmWaitSetAmount();
    // With a limit of 0 there is no time for an answer, so true can come just from the earlier
    // confirmation. The state stays SET_AMOUNT, whereas a confirmation given during the wait ends
    // in WAITING_AMOUNT.
    EXPECT_TRUE(wait.waitSetAmountState(0));
    EXPECT_TRUE(facade.calls.isEmpty());
    EXPECT_EQ(wait.onWaitSetAmountState(), "SET_AMOUNT");
}

TEST(AmountHandShake, AnswersAndTheLimit) {
    struct Case {
        const char* name;
        std::function<void(WaitSetAmount&)> answer;
        bool confirmed;
        const char* stateAfter;
    };
    const Case cases[] = {
        {"confirmed", [](WaitSetAmount& w) { w.confirmWaitSetAmount(); }, true, "WAITING_AMOUNT"},
        {"cancelled", [](WaitSetAmount& w) { w.cancelWaitSetAmount(); }, false, "CANCEL_AMOUNT"},
        {"no answer", [](WaitSetAmount&) {}, false, "WAITING_AMOUNT"},
    };
    for (const Case& c : cases) {
        FakeFacade facade;
        zorv::ManualClock clock;
        facade.timingRecord.clock = &clock;
        WaitSetAmount wait(&facade);
        // The answer must arrive while the call is blocked, or it would take the path of an early
        // confirmation; hence the loop until the clock has a waiter. The clock then jumps by the
        // full limit, which ends the case without an answer. In the other cases the waiter may
        // wake with the limit already past, and the answer still has to win.
        std::thread answerer([&] {
            while (clock.waiterCount() == 0)
                std::this_thread::yield();
            c.answer(wait);
            clock.advanceMs(60000);
        });
        EXPECT_EQ(wait.waitSetAmountState(60000), c.confirmed) << c.name;
        // The thread uses this iteration's locals by reference and must be joined before they go.
        // The check above is an EXPECT, so a failure there does not skip the join.
        answerer.join();
        EXPECT_EQ(facade.calls, QStringList({"amount?"})) << c.name;
        EXPECT_EQ(wait.onWaitSetAmountState(), c.stateAfter) << c.name;
    }
}
