/*
 * Runs DoEmvApp against a simulated card reader on an in-memory link and checks both ends of the
 * exchange. The builders and parsers are first tested directly on bytes. The EmvRun tests then
 * script the simulator's reply per sub-code, run the command, and compare the lines the fake
 * facade recorded and the frames the simulator received. The facade's hook feeds the PIN, server
 * and application answers back while the command runs, so the expected lists also fix the order of
 * the steps.
 */
#include "DeviceBytes.h"
#include "FakeFacade.h"

#include "reader/ipos-device/DoEmvApp.h"
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosReaderSim.h"

#include <gtest/gtest.h>

using namespace zorv::ipos;
using namespace devicetest;
using Sim = zorv::sim::IPosReaderSim;

namespace {
// The data of an EMV result: mode, transaction result, packet type, issuer
// script result, chip data.
QByteArray emvResult(quint8 trans, quint8 pack, const QByteArray& script = {},
                     const QByteArray& chip = hex("9F2701809F360200A1"), quint8 mode = 5) {
    // The variable parts each follow their own length, so the bytes must go in exactly this order.
    // The default chip data has 9 bytes, and its two-byte length, high byte first, is 00 09.
    QByteArray d;
    d.append(char(0));
    d.append(char(mode));
    d.append(char(trans));
    d.append(char(pack));
    // The script length has a single byte: a script must stay below 256 bytes, or the fields
    // behind it no longer line up.
    d.append(char(script.size()));
    d.append(script);
    d.append(char(0)); // no force-accept bytes
    d.append(char(chip.size() >> 8));
    d.append(char(chip.size() & 0xFF));
    d.append(chip);
    return d;
}

// A valid baseline. Tests copy it and change just the fields their case is about.
EmvTerms terms() {
    EmvTerms t;
    t.amount = "1000";
    t.tradeType = "00";
    t.terminalTime = "20241224103000";
    t.currency = "392";
    return t;
}

// A DoEmvApp on an in-memory link to a simulated reader; the fake facade
// plays the application.
class EmvRun : public ::testing::Test {
protected:
    // The body runs after all members are built, so the simulator is attached before the link
    // opens.
    EmvRun() {
        transport.setEsc(&facade);
        transport.open();
        // The facade calls this outside its lock and in the middle of the run, so the hook may
        // call back into emv. Lines without a branch here, such as "display 2", need no answer.
        facade.answer = [this](const QString& line) {
            if (line == "server?")
                emv.setEmvTradeState(DoEmvApp::Answered);
            else if (line.startsWith("online "))
                answerOnline();
            else if (line.startsWith("apps "))
                emv.setEmvTradeState(DoEmvApp::Answered);
            else if (line == "pin?") {
                // The data goes in before the state, so a run that continues on Answered finds the
                // PIN already there.
                emv.setEmvPin(pin);
                emv.setEmvTradeState(DoEmvApp::Answered);
            }
        };
    }
    void answerOnline() {
        emv.setEmvGoOnlineData(onlineAnswer);
        emv.setEmvTradeState(DoEmvApp::Answered);
    }
    // Returns every line since facade.calls was last cleared, not just this run's. A test that
    // compares lines over several runs has to clear the list in between.
    QStringList run() {
        emv.doEmvApp(transport, terms());
        sim.sync();
        return facade.seen();
    }
    // The data of every command frame the reader got with this sub-code.
    QList<QByteArray> sent(quint8 subCode) {
        // In a frame, byte 3 is the command id, byte 5 the sub-code, and the data starts at byte 9
        // with one check byte behind it. Hence 10 bytes are taken off the size, and a frame
        // without data gives an empty entry. Byte 4 is not compared.
        QList<QByteArray> out;
        for (const QByteArray& f : sim.received())
            if (quint8(f[3]) == CmdId::Command && quint8(f[5]) == subCode)
                out << f.mid(9, f.size() - 10);
        return out;
    }

    // Members are built in this order. The simulator needs the transport and emv needs the facade,
    // so those two stay in front.
    FakeFacade facade;
    VPosMemory transport;
    Sim sim{transport};
    DoEmvApp emv{&facade};
    // The hook reads this and onlineAnswer when the question comes, so a test can set them right
    // up to the run.
    QString pin = "1234";
    QString onlineAnswer = "8A023030";
};
} // namespace

TEST(EmvStart, DataField) {
    struct Case {
        const char* name;
        qint64 option;
        EmvTerms terms;
        const char* want;
    };
    // Cash-back adds both amounts as ASCII digits closed by a zero byte, each behind a length that
    // counts that zero: "1000" takes 05 and "500" takes 04.
    EmvTerms cashback = terms();
    cashback.tradeType = "04";
    cashback.cashbackAmount = "500";
    EmvTerms noAmount = terms();
    noAmount.amount = "";
    noAmount.currency = "0840";
    EmvTerms keyedOnReader = terms();
    keyedOnReader.amount = "FFFFFFFF";
    EmvTerms noCurrency = terms();
    noCurrency.currency = "";
    // The option and the trade type lead. The amount fills eight digits from the right, with F in
    // front: 1000 becomes FFFF1000, and no amount gives the same eight F as FFFFFFFF. The currency
    // is filled to four digits, 392 to 0392, and an empty one goes out as 0156.
    const Case cases[] = {
        {"amount 1000, yen", 0, terms(), "00 00 20241224103000 FF FFFF1000 0000 0392"},
        {"option 1", 1, terms(), "01 00 20241224103000 FF FFFF1000 0000 0392"},
        {"no amount", 0, noAmount, "00 00 20241224103000 FF FFFFFFFF 0000 0840"},
        {"amount keyed on the reader", 0, keyedOnReader,
         "00 00 20241224103000 FF FFFFFFFF 0000 0392"},
        {"no currency", 0, noCurrency, "00 00 20241224103000 FF FFFF1000 0000 0156"},
        {"cash-back", 0, cashback,
         "00 04 20241224103000 FF FFFF1000 0000 0392 05 31303030 00 04 353030 00"},
    };
    for (const Case& c : cases) {
        const CommandData data = DoEmvApp::emvStartData(c.option, c.terms);
        ASSERT_TRUE(data.ok()) << c.name;
        EXPECT_EQ(data.bytes.toHex(), QByteArray::fromHex(c.want).toHex()) << c.name;
    }
    EmvTerms badCurrency = terms();
    badCurrency.currency = "JPY";
    EXPECT_EQ(DoEmvApp::emvStartData(0, badCurrency).error, zorv::ErrorPrefix::InputInvalidFormat);
    // Nine digits overflow the eight-digit field, and seven F are one short of the accepted
    // FFFFFFFF. The other two mix digits with characters that do not belong in an amount.
    for (const char* amount : {"123456789", "FFFFFFF", "12AB", "+100"}) {
        EmvTerms badAmount = terms();
        badAmount.amount = amount;
        EXPECT_EQ(DoEmvApp::emvStartData(0, badAmount).error, zorv::ErrorPrefix::InputInvalidFormat)
            << amount;
    }
}

TEST(EmvPin, DecisionData) {
    // The decision byte comes first, then the PIN length, then the PIN as ASCII: "1234" gives 01,
    // 04, 31323334.
    EXPECT_EQ(DoEmvApp::pinDecisionData("FF", "").bytes, hex("FF00"));
    EXPECT_EQ(DoEmvApp::pinDecisionData("01", "1234").bytes, hex("010431323334"));
    EXPECT_EQ(DoEmvApp::pinDecisionData("00", "").bytes, hex("0000"));
}

TEST(EmvResult, Fields) {
    FakeFacade facade;
    DoEmvApp emv(&facade);
    const TextDictionary d =
        emv.analysisEmvResult(emvResult(0x01, 0x04, hex("DF3101"), hex("5A01")));
    EXPECT_EQ(d["transResult"], "01");
    EXPECT_EQ(d["packType"], "04");
    EXPECT_EQ(d["issScriptRes"], "DF3101");
    EXPECT_EQ(d["forceAccept"], "");
    EXPECT_EQ(d["iccData"], "5A01");
    // Parsing also leaves the mode byte in the object; emvResult() puts 5 there by default.
    EXPECT_EQ(emv.encMode(), 5);

    // The form of iccData depends on whether bytes are left over. Without the extra C0 the same
    // chip data came back alone, with no length in front.
    const TextDictionary more = emv.analysisEmvResult(emvResult(1, 4, {}, hex("5A01")) + hex("C0"));
    EXPECT_EQ(more["iccData"], "00025A01C0") << "length, chip data, what follows";

    // A chip-data length beyond the reply takes what is there, nothing more.
    const TextDictionary cut = emv.analysisEmvResult(hex("0005010400 00 00FF 5A"));
    // The declared 00FF asks for 255 bytes and one is left.
    EXPECT_EQ(cut["iccData"], "5A");
    // Bytes that are not there read as zero, so the result is "00" and not empty text.
    const TextDictionary empty = emv.analysisEmvResult({});
    EXPECT_EQ(empty["transResult"], "00");
}

TEST(EmvResult, ApplicationList) {
    const auto list = [](const QByteArray& data) {
        return DoEmvApp::applicationList(CommandUplink(std::make_shared<const Packet>(
            Packet::fromBytes(Sim::frame(CmdId::Final, 0x16, 0x30, 2, data)))));
    };
    // After the count each entry has two bytes, a name length and the name; 06 covers "JCB PR"
    // with its space.
    EXPECT_EQ(list(hex("02 0000 04") + "VISA" + hex("0000 06") + "JCB PR"),
              QStringList({"VISA", "JCB PR"}));
    // The count promises five names, and the second length asks for 9 characters where 2 remain.
    // The cut name is dropped whole, not shortened.
    EXPECT_EQ(list(hex("05 0000 04") + "VISA" + hex("0000 09") + "JC"), QStringList({"VISA"}))
        << "names the reply does not hold are not made up";
}

TEST_F(EmvRun, EachDecisionRowReportsItsOutcome) {
    struct Case {
        const char* name;
        QByteArray result;
        QStringList calls;
    };
    const QString icc = "9F2701809F360200A1";
    // The packet type picks the report: 3 to 6 hand over batch data, 7 a reversal. A reversal ends
    // in result 2 even when the reader said accept. Type 1 with result 1 or 2 is an error here,
    // whereas with result 3 it starts the online step tested below.
    const Case cases[] = {
        {"accept, batch", emvResult(1, 4), {"display 2", "batch " + icc, "result 0"}},
        {"accept, confirm", emvResult(1, 3), {"display 2", "batch " + icc, "result 0"}},
        {"denial, online advice", emvResult(2, 6), {"display 2", "batch " + icc, "result 2"}},
        {"denial, offline advice", emvResult(2, 5), {"display 2", "batch " + icc, "result 2"}},
        {"denial, reversal", emvResult(2, 7), {"display 2", "reversal " + icc, "result 2"}},
        {"accept, reversal", emvResult(1, 7), {"display 2", "reversal " + icc, "result 2"}},
        {"denial, request", emvResult(2, 1), {"exit", "error 4"}},
        {"accept, request", emvResult(1, 1), {"exit", "error 4"}},
        {"terminate", emvResult(0x21, 0), {"exit", "error 4"}},
        {"result too short", hex("0005"), {"exit", "error 4"}},
    };
    for (const Case& c : cases) {
        // All rows share one fixture, so the lines of the row before would otherwise be compared
        // again.
        facade.calls.clear();
        sim.setReply(0x16, 0x30, c.result);
        EXPECT_EQ(run(), c.calls) << c.name;
    }
}

TEST_F(EmvRun, OnlineApprovalReachesTheCard) {
    // Result 3 with packet type 1 sends the run online. The server's answer goes out under
    // sub-code 40, and the reply to that decides the outcome.
    sim.setReply(0x16, 0x30, emvResult(3, 1));
    sim.setReply(0x16, 0x40, emvResult(1, 4, hex("DF3101"), hex("DF310100")));
    onlineAnswer = "8a023030";
    // The two replies carry different chip data on purpose: the first goes to the server, and the
    // second, DF310100, becomes the batch data.
    EXPECT_EQ(run(), QStringList({"display 4", "server?", "online 9F2701809F360200A1", "display 2",
                                  "batch DF310100", "result 0"}));
    ASSERT_EQ(sent(0x40).size(), 1);
    EXPECT_EQ(sent(0x40)[0], hex("8A023030")) << "the answer goes in upper case";
    EXPECT_TRUE(emv.isIsIssScriptRes());
}

TEST_F(EmvRun, IssuerScriptResultKeptOnlyForDf31ChipData) {
    struct Case {
        const char* name;
        QByteArray chip;
        bool kept;
    };
    // The order true, false, true matters: a flag left over from the run before would fail the
    // second or the third row.
    const Case cases[] = {
        {"DF31", hex("DF310100"), true},
        {"other tag", hex("9F2701"), false},
        {"no chip data", {}, true},
    };
    for (const Case& c : cases) {
        sim.setReply(0x16, 0x30, emvResult(3, 1));
        sim.setReply(0x16, 0x40, emvResult(1, 4, hex("AABB"), c.chip));
        run();
        EXPECT_EQ(emv.isIsIssScriptRes(), c.kept) << c.name;
    }
}

TEST_F(EmvRun, MalformedOnlineAnswerNeverReachesTheCard) {
    sim.setReply(0x16, 0x30, emvResult(3, 1));
    // Seven hex digits do not make whole bytes.
    onlineAnswer = "8A02303";
    const QStringList calls = run();
    EXPECT_EQ(calls.mid(calls.size() - 2), QStringList({"exit", "error 7"}));
    EXPECT_TRUE(sent(0x40).isEmpty());
}

TEST_F(EmvRun, ServerRefusedCancelsAndLeavesTheTransaction) {
    sim.setReply(0x16, 0x30, emvResult(3, 1));
    // Replaces the fixture's hook. The refusal comes before any chip data is handed over, so the
    // expected list has no "online" line.
    facade.answer = [this](const QString& line) {
        if (line == "server?")
            emv.setEmvTradeState(DoEmvApp::Refused);
    };
    EXPECT_EQ(run(), QStringList({"display 4", "server?", "result 3", "exit"}));
}

TEST_F(EmvRun, PinEnteredBypassedAndAskedAgain) {
    struct Case {
        const char* name;
        QString pin;
        const char* sentHex;
    };
    // An empty PIN is not a bypass: it is sent as decision 01 with length 0, while a bypass is
    // decision FF.
    const Case cases[] = {
        {"four digits", "1234", "010431323334"},
        {"bypass", DoEmvApp::BypassPin, "FF00"},
        {"empty", "", "0100"},
    };
    for (const Case& c : cases) {
        facade.calls.clear();
        pin = c.pin;
        // The last argument, 10, makes the run ask for a PIN; its answer goes out under sub-code
        // 32.
        sim.setReply(0x16, 0x30, {}, 10);
        sim.setReply(0x16, 0x32, emvResult(1, 4));
        // The simulator keeps the frames of earlier rows, so the check is for one more than
        // before.
        const int before = sent(0x32).size();
        EXPECT_EQ(run(), QStringList({"pin?", "display 6", "display 4", "display 2",
                                      "batch 9F2701809F360200A1", "result 0"}))
            << c.name;
        ASSERT_EQ(sent(0x32).size(), before + 1) << c.name;
        EXPECT_EQ(sent(0x32).back(), QByteArray::fromHex(c.sentHex)) << c.name;
    }
    // The reader asks again: so does the run.
    facade.calls.clear();
    sim.setReply(0x16, 0x30, {}, 10);
    // Both sub-codes now ask for a PIN, so the run goes on asking until the hook changes the
    // second reply.
    sim.setReply(0x16, 0x32, {}, 10);
    facade.answer = [this](const QString& line) {
        if (line == "pin?") {
            // The line is recorded before the hook is called, so the second question already
            // counts as 2. The reply is changed before the PIN is released, and that PIN then gets
            // a final result.
            if (facade.seen().count("pin?") == 2)
                sim.setReply(0x16, 0x32, emvResult(2, 6));
            emv.setEmvPin("1234");
            emv.setEmvTradeState(DoEmvApp::Answered);
        }
    };
    EXPECT_EQ(run().count("pin?"), 2);
}

TEST_F(EmvRun, TwoApplicationsTheChosenIndexIsSent) {
    sim.setReply(0x16, 0x30, hex("02 0000 04") + "VISA" + hex("0000 03") + "JCB", 2);
    sim.setReply(0x16, 0x31, emvResult(2, 5));
    // The index counts from zero: 1 picks JCB and is sent as the single byte 01.
    facade.appIndex = 1;
    EXPECT_EQ(run(),
              QStringList({"apps VISA,JCB", "display 2", "batch 9F2701809F360200A1", "result 2"}));
    ASSERT_EQ(sent(0x31).size(), 1);
    EXPECT_EQ(sent(0x31)[0], hex("01"));
}

TEST_F(EmvRun, StoppedBeforeTheRunSaysNothing) {
    // With the flag down from the start, neither side sees anything: no line for the application
    // and no frame for the reader.
    facade.tradeFlag = false;
    EXPECT_EQ(run(), QStringList());
    EXPECT_EQ(sim.receivedCount(), 0);
}
