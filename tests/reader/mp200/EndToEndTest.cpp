// The library against the simulated reader over a local socket: facts, both
// directions of every message kind, a disconnect and a reconnect, and a file
// in sections.
#include "ControllerFixture.h"

#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"

#include <QJsonArray>

using namespace zorv;
using namespace zorv::test;
using Send = PcBluetoothJSONSendMP200Data;

namespace {
// What the simulated reader answers to a transaction start: every kind the
// reader sends, each with the fields it carries.
QJsonArray everyReaderMessage() {
    // The order matters, because the end-to-end test reads its messages by index: 3 is
    // MSRCardInfo, 8 is ContactlessAOSA, 15 is TransactionCancel. An entry added in the middle
    // shifts those checks.
    return QJsonArray{
        QJsonObject{{"ConnectionKind", "InputPIN"}},
        QJsonObject{{"ConnectionKind", "SelectICAppStart"}},
        QJsonObject{{"ConnectionKind", "SelectICAppEnd"}},
        QJsonObject{{"ConnectionKind", "MSRCardInfo"},
                    {"DeviceSN", "SN1"},
                    {"CardInfo", "ENC1"},
                    {"TopDigitNumber", "411111"},
                    {"KSN", "K1"}},
        QJsonObject{{"ConnectionKind", "EMVCardInfo"},
                    {"DeviceSN", "SN1"},
                    {"CardInfo", "ENC2"},
                    {"KSN", "K2"},
                    {"AOSA", "100"},
                    {"PINBlock", "PB2"}},
        QJsonObject{
            {"ConnectionKind", "EMVAdviceRequest"}, {"CardInfo", "ENC3"}, {"SignFlag", "1"}},
        QJsonObject{{"ConnectionKind", "EMVContactless"}, {"TxnOnline", "1"}, {"SignFlag", "0"}},
        QJsonObject{{"ConnectionKind", "RetryEMVContactless"}},
        QJsonObject{{"ConnectionKind", "ContactlessAOSA"}, {"AOSA", "2500"}},
        QJsonObject{{"ConnectionKind", "InputPINData"}, {"PINBlock", "PB9"}, {"KSN", "K9"}},
        QJsonObject{
            {"ConnectionKind", "MSRCardInfoForMileage"}, {"MSRTrack1Data", "T1"}, {"IsJIS2", "1"}},
        QJsonObject{{"ConnectionKind", "AppManualUpdateEnd"}},
        QJsonObject{{"ConnectionKind", "AppBTUpdateInitComplete"}},
        QJsonObject{{"ConnectionKind", "AppBTUpdateEnd"}},
        QJsonObject{
            {"ConnectionKind", "Error"}, {"ErrorCode", "EMVError"}, {"ErrorTriggerCode", "T7"}},
        QJsonObject{{"ConnectionKind", "TransactionCancel"}, {"CancelCode", "MP200HardKey"}},
    };
}
} // namespace

// Pairs the controller with a simulated reader. SetUp leaves the simulator listening but does not
// attach it, so a test can still change sim.config() before the reader connects.
class EndToEnd : public ControllerFixture {
protected:
    QString socketName = uniqueName("zorv-mp200-");
    sim::Mp200Simulator sim;
    // Members are initialised in declaration order, so socketName has to stand above this one. The
    // device name checked later, Zorv765, ends in the last three characters of the third argument.
    AccessoryEndpoint reader =
        endpoint(AccessoryEndpoint::Kind::LocalSocket, socketName, "E2E98765");

    void SetUp() override {
        ControllerFixture::SetUp();
        // Only TransactionInit has scripted answers, so the TransactionInitForMileage sent in the
        // same test adds nothing to the count of messages.
        sim.config().script =
            sim::Mp200SimScript::fromJson(QJsonObject{{"TransactionInit", everyReaderMessage()}});
        ASSERT_TRUE(sim.listen(socketName));
    }

    // An ASSERT that fails in here leaves only this helper; the calling test goes on with its next
    // line.
    void connectReader() {
        const int before = connects;
        AccessoryManager::shared().attach(reader);
        // The test runs no events between attach and this check, so the connection has to be
        // reported before attach returns.
        ASSERT_EQ(connects, before + 1);
        ASSERT_TRUE(runUntil([&] { return controller.mp200Data().isMP200DataFormatJSON(); }));
    }
};

TEST_F(EndToEnd, MessagesFilesAndAReconnectOverTheLocalSocket) {
    EXPECT_FALSE(start());
    connectReader();
    EXPECT_EQ(controller.mp200Data().mp200AppVersion(), "11");
    // This is the number the reader reports about itself, not the one given to the endpoint above.
    EXPECT_EQ(controller.mp200Data().mp200DeviceSN(), "SIM0000123");
    EXPECT_EQ(controller.mp200Connect().mp200DeviceName(), "Zorv765");
    EXPECT_EQ(sim.received().first().kind, "MP200DataRequest");
    // The request for the reader's data goes out before the library knows which form the reader
    // takes, hence the legacy form.
    EXPECT_FALSE(sim.received().first().json);

    // Library to reader: every builder, in the JSON form the reader chose.
    sim.clearReceived();
    // With both records emptied, index 0 below is the first message of this step and not part of
    // the earlier data exchange.
    messages.clear();
    // The builders pick their form at the moment of the call, so this list has to be built after
    // connectReader. TransactionInit stands last because it sets off the script. The checks below
    // go by position, with Error at 1 and TransactionInit at 10.
    const QStringList sent{
        Send::makeKindMessage("ChangeReadyWait"),
        Send::makeErrorMessage("E55"),
        Send::makeEMVAuthorizeMessage("910A00", "6"),
        Send::makeTransactionCancelMessage("Zorv2App"),
        Send::makeKindMessage("NoServerResponse"),
        Send::makeAppManualUpdateStartMessage("manual.xml", "<x/>"),
        Send::makeJSONMessage("TransactionInitForMileage", {{"IsPractice", true}}),
        Send::makeKindMessage("AppBTUpdateStart"),
        Send::makeJSONMessage("AppBTUpdateFileDownloading",
                              {{"TotalFileNum", 2}, {"ProcessingFileNo", 1}}),
        Send::makeJSONMessage(
            "AppBTUpdateLaunchUpdater",
            {{"MP200AppUpdateFileName", "UpdaterBT.xml"}, {"MP200AppUpdateXMLData", "<u/>"}}),
        Send::makeTransactionInitMessage(false, "1200", "001", "20261214093000", "10", true,
                                         PcBluetoothMP200CardReadType::DeviceCardReadType3Way),
    };
    // Set before the sends, since the last of them starts the answers. Frames then straddle reads
    // and have to be joined before they can be parsed.
    sim.setSplitWrites(9); // the reader's answers arrive in small pieces
    for (const QString& m : sent)
        controller.send(m);
    ASSERT_TRUE(runUntil([&] { return sim.received().size() == sent.size(); }));
    for (const auto& m : sim.received())
        EXPECT_TRUE(m.json) << m.kind.toStdString();
    EXPECT_EQ(sim.received()[1].field("ErrorCode"), "E55");
    EXPECT_EQ(sim.received()[2].field("EMVDataLength"), "6");
    EXPECT_EQ(sim.received()[3].field("CancelCode"), "Zorv2App");
    // QJsonValue compares the type as well as the value, so a flag or number sent as text would
    // fail here.
    EXPECT_EQ(sim.received()[6].fields.value("IsPractice"), QJsonValue(true));
    EXPECT_EQ(sim.received()[8].fields.value("TotalFileNum"), QJsonValue(2));
    EXPECT_EQ(sim.received()[9].field("MP200AppUpdateFileName"), "UpdaterBT.xml");
    EXPECT_EQ(sim.received()[10].field("CardReadType"), "004");
    EXPECT_EQ(sim.received()[10].fields.value("IsWaitingFor3"), QJsonValue(true));

    // Reader to library: the script's answer to the transaction start.
    const int expected = everyReaderMessage().size();
    ASSERT_TRUE(runUntil([&] { return messages.size() == expected; }));
    QStringList expectedKinds;
    for (const QJsonValue& v : everyReaderMessage())
        expectedKinds << v.toObject().value("ConnectionKind").toString();
    EXPECT_EQ(kinds(), expectedKinds);
    // The class shows which parser was used: a legacy message would not be a
    // PcBluetoothJSONMP200Data.
    for (const auto& m : messages)
        EXPECT_NE(dynamic_cast<PcBluetoothJSONMP200Data*>(m.get()), nullptr);
    EXPECT_EQ(messages[3]->topDigitNumber, "411111");
    EXPECT_EQ(messages[4]->PINBlock, "PB2");
    EXPECT_TRUE(messages[5]->isSignFlag());
    EXPECT_TRUE(messages[6]->isTxnOnline());
    EXPECT_FALSE(messages[6]->isSignFlag());
    EXPECT_EQ(messages[8]->AOSA, "2500");
    EXPECT_EQ(messages[9]->KSN, "K9");
    EXPECT_TRUE(messages[10]->isJIS2());
    EXPECT_EQ(messages[14]->errorTriggerCode, "T7");
    EXPECT_EQ(messages[15]->cancelCode, "MP200HardKey");

    // The cable comes out and goes back in.
    sim.setSplitWrites(0);
    sim.disconnectHost();
    ASSERT_TRUE(runUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(online());
    // The lost reader's version is gone, and the value is the one a new PcMP200Data starts with.
    EXPECT_EQ(controller.mp200Data().mp200AppVersion(), "----");
    sim.clearReceived();
    connectReader();
    // Exactly one message: a reconnect asks for the reader's data again and repeats nothing from
    // the session before.
    EXPECT_EQ(sim.receivedKinds(), QStringList{"MP200DataRequest"});

    // A file in sections, each sent once the reader acknowledged the last.
    QByteArray file(5000, '\0');
    // The bytes go beyond ASCII and include zeros (index 0 gives 0, index 5 gives 155), so
    // treating a section as text would show in the comparison.
    for (int i = 0; i < file.size(); ++i)
        file[i] = char((i * 31) ^ (i >> 3));
    // The callback below replaces this state through a reference, so it and the first send work on
    // the same position in the file.
    std::shared_ptr<Send::SendFileData> transfer =
        Send::makeSendFileMessage("UpdateFile", "app.bin", file);
    bool done = false;
    controller.start(nullptr, nullptr, [&](const PcBlueToothDataPtr& m) {
        if (!m->isKind(PcBlueToothData::BTConnectionKind::ReceivedFile) ||
            m->status != "UpdateFile")
            return;
        // Asked before the next section is built: the answer to the last section ends the
        // transfer, and building once more would only give an empty one.
        if (transfer->isLastSection()) {
            done = true;
            return;
        }
        // No file is passed from the second section on, since the state carries it.
        transfer =
            Send::makeSendFileMessage("UpdateFile", transfer->fileName, std::nullopt, transfer);
        controller.sendWithFileData(transfer->sendStr, *transfer->sendFileDataSection);
    });
    controller.sendWithFileData(transfer->sendStr, *transfer->sendFileDataSection);
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(sim.files().value("app.bin"), file) << "reassembled byte for byte";
    // 5000 / 2048 is 2 whole sections, plus one makes 3; the last holds 5000 - 4096 = 904 bytes.
    EXPECT_EQ(sim.receivedKinds().count("SendFile"), 3);
    EXPECT_EQ(sim.received().last().fields.value("SplitDataSize"), QJsonValue(904));
}

TEST_F(EndToEnd, ALegacyReaderIsAnsweredInTheLegacyForm) {
    sim.config().appVersion = "4";
    start();
    // Attached directly, because connectReader waits for the JSON form, which version 4 does not
    // get.
    AccessoryManager::shared().attach(reader);
    ASSERT_TRUE(runUntil([&] { return controller.mp200Data().mp200AppVersion() == "4"; }));
    EXPECT_FALSE(controller.mp200Data().isMP200DataFormatJSON());
    controller.send(Send::makeEMVAuthorizeMessage("910A00", "6"));
    ASSERT_TRUE(runUntil([&] { return sim.received().size() == 2; }));
    EXPECT_FALSE(sim.received()[1].json);
    EXPECT_EQ(sim.received()[1].legacyFields, (QStringList{"910A00", "6"}));
    // A legacy value is found by its place, and this kind has seven of them, so all seven are
    // given.
    sim.sendMessage(QJsonObject{{"ConnectionKind", "EMVContactless"},
                                {"DeviceSN", "S"},
                                {"CardInfo", "C"},
                                {"KSN", "K"},
                                {"TxnOnline", "1"},
                                {"AOSA", "9"},
                                {"PINBlock", "P"},
                                {"SignFlag", "1"}});
    // Nothing cleared messages in this test, so the reader's earlier answer counts too and this
    // one sits at index 1.
    ASSERT_TRUE(runUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1]->AOSA, "9");
    EXPECT_TRUE(messages[1]->isTxnOnline());
    EXPECT_TRUE(messages[1]->isSignFlag());
}
