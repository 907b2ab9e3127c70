// The whole update, silent (no dialogs): the library against the simulated
// reader on an in-memory link and the fake terminal-management server.
#include "UpdateFixture.h"
#include "model/PcLanguageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringTable.h"

#include <QJsonDocument>

using namespace zorv;
using namespace zorv::test;

TEST_F(UpdateFlow, InstallsEveryFileByteForByteAndSucceedsOnce) {
    offerThreeFiles();
    begin();
    waitForEnd();
    // Compared as a whole list, so a repeated outcome fails here just as a wrong one does.
    EXPECT_EQ(statuses, QStringList{"success"});
    EXPECT_EQ(sent("AppBTUpdateStart").size(), 1);
    const QByteArray list = reader.sim.files().value("fileList.xml");
    EXPECT_EQ(list, server.fileList());
    EXPECT_EQ(reader.sim.files().value("APPLI.CAP"), server.files[0].contents);
    EXPECT_EQ(reader.sim.files().value("DATA1"), server.files[1].contents);
    EXPECT_EQ(reader.sim.files().value("MCI1"), server.files[2].contents);
    // 5000 bytes are 2048 + 2048 + 904; the section shorter than 2048 is the last.
    EXPECT_EQ(sectionSizes("APPLI.CAP"), (QList<qint64>{2048, 2048, 904}));
    // 4096 bytes fill two sections exactly, so an empty third one follows: a file whose size is a
    // multiple of 2048 still closes with a short section.
    EXPECT_EQ(sectionSizes("DATA1"), (QList<qint64>{2048, 2048, 0}));
    const auto notices = sent("AppBTUpdateFileDownloading");
    // Fatal on a mismatch, because the loop below indexes three notices.
    ASSERT_EQ(notices.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(notices[i].fields.value("TotalFileNum").toInt(), 3);
        // Files are numbered from 0, so the last of three is announced as number 2 with a total of
        // 3.
        EXPECT_EQ(notices[i].fields.value("ProcessingFileNo").toInt(), i);
    }
    const auto launch = sent("AppBTUpdateLaunchUpdater");
    ASSERT_EQ(launch.size(), 1);
    EXPECT_EQ(launch[0].field("MP200AppUpdateFileName"), "UpdaterBT.xml");
    EXPECT_EQ(launch[0].field("MP200AppUpdateXMLData"),
              "<setting><appName>MP200Sim</appName></setting>");
    QStringList asked;
    for (const auto& r : server.requests())
        asked << r.command + "," + r.serial + "," + r.number + "," + r.version;
    // Command 100 gets the list and carries neither number nor version. Each file then takes a 2
    // without a version and a 3 with the version just received, before the next file is asked for:
    // 1 + 2 * 3 = 7 requests.
    EXPECT_EQ(asked, (QStringList{"100,SIM0000123,,", "2,SIM0000123,0,", "3,SIM0000123,0,V1",
                                  "2,SIM0000123,1,", "3,SIM0000123,1,V2", "2,SIM0000123,2,",
                                  "3,SIM0000123,2,V3"}));
}

TEST_F(UpdateFlow, ListAnnouncingNoFilesStillInstallsFileZeroBeforeTheUpdater) {
    server.files = {{"APPLI", "0", "V1", bytes(10, 1)}};
    // The server still holds one file but its list says none. File 0 is fetched all the same, so
    // the count is consulted only after a file is done; a loop testing it first would send the
    // launch alone.
    server.announcedFiles = 0;
    begin();
    waitForEnd();
    EXPECT_EQ(statuses, QStringList{"success"});
    QStringList asked;
    for (const auto& r : server.requests())
        asked << r.command + "," + r.number + "," + r.version;
    EXPECT_EQ(asked, (QStringList{"100,,", "2,0,", "3,0,V1"}));
    EXPECT_EQ(reader.sim.files().value("APPLI.CAP"), server.files[0].contents);
    const auto notices = sent("AppBTUpdateFileDownloading");
    ASSERT_EQ(notices.size(), 1);
    // The notice passes on the announced total unchanged, so it reads file 0 of 0.
    EXPECT_EQ(notices[0].fields.value("TotalFileNum").toInt(), 0);
    EXPECT_EQ(notices[0].fields.value("ProcessingFileNo").toInt(), 0);
    EXPECT_EQ(reader.sim.receivedKinds().last(), "AppBTUpdateLaunchUpdater");
    EXPECT_EQ(sent("AppBTUpdateLaunchUpdater").size(), 1);
}

TEST_F(UpdateFlow, EachFaultEndsWithOneOutcome) {
    using Reply = sim::TmsReply;
    // A sound list announcing one file. Cases that begin with it get past the list and put their
    // fault into the file reply that follows.
    const QByteArray good100 = "<response><code>0</code><app_num>1</app_num></response>";
    const struct {
        const char* name;
        // Queued in the order of the update's requests. A case should queue just what its update
        // uses up, since a leftover reply would answer the next case. The server-down case queues
        // two dropped connections for its one failure.
        QList<Reply> replies;
        // Each case fills either this or resultCode. The server's own refusal, E7, is kept in
        // readerErrorData and leaves this one empty; faults found by the library set a code here
        // and no result code.
        const char* sdkErrorCode;
        const char* resultCode; // of readerErrorData
        // Kind of the one message that tells the reader of the failure. Replies that arrive but
        // cannot be used are reported as NoServerResponse too; only the server's refusal goes out
        // as Error.
        const char* toReader;
    } cases[] = {
        {"server refuses the target",
         {Reply::xml("<response><code>E7</code></response>")},
         "",
         "E7",
         "Error"},
        {"server down",
         {{Reply::Ending::Close, 200, "", {}}, {Reply::Ending::Close, 200, "", {}}},
         "1006",
         "",
         "NoServerResponse"},
        {"contents not base64",
         {Reply::xml(good100),
          Reply::xml("<response><code>0</code><file_name>A</file_name><format>0</format>"
                     "<contents>@@@@</contents></response>")},
         "3802",
         "",
         "NoServerResponse"},
        {"contents absent",
         {Reply::xml(good100),
          Reply::xml("<response><code>0</code><file_name>A</file_name></response>")},
         "3802",
         "",
         "NoServerResponse"},
        {"file name with a path",
         {Reply::xml(good100),
          Reply::xml("<response><code>0</code><file_name>../x</file_name><format>1</format>"
                     "<contents>a</contents></response>")},
         "3802",
         "",
         "NoServerResponse"},
        {"file count not a number",
         {Reply::xml("<response><code>0</code><app_num>-1</app_num></response>")},
         "3802",
         "",
         "NoServerResponse"},
        {"file list cut short before its count",
         {Reply::xml("<response><code>0</code><app_num>")},
         "3802",
         "",
         "NoServerResponse"},
        {"file list cut short after its count",
         {Reply::xml("<response><code>0</code><app_num>1</app_num><file>")},
         "3802",
         "",
         "NoServerResponse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& r : c.replies)
            server.enqueue(r);
        // Restarting the record comes before clearing statuses, so a change it causes is not taken
        // for an outcome of this case. The reader's log is cleared as well, because the counts
        // below are per case.
        Record::instance().startBTUpdate();
        statuses.clear();
        reader.sim.clearReceived();
        // The reader stays plugged in from one case to the next; only the first needs to connect
        // it.
        begin(!PcCardReaderMP200Controller::isCardReaderOnline());
        waitForEnd();
        EXPECT_EQ(statuses, QStringList{"Fail"});
        EXPECT_EQ(Record::instance().sdkErrorCode, QString::fromLatin1(c.sdkErrorCode));
        EXPECT_EQ(Record::instance().readerErrorData.value("resultCode"),
                  QString::fromLatin1(c.resultCode));
        EXPECT_EQ(sent(QString::fromLatin1(c.toReader)).size(), 1);
        EXPECT_TRUE(sent("AppBTUpdateLaunchUpdater").isEmpty());
        // The list may have reached the reader before the file fetch failed, so it alone is
        // allowed. Stored files are not cleared between cases, so this also covers the cases
        // before.
        for (const QString& name : reader.sim.files().keys())
            EXPECT_EQ(name, "fileList.xml");
    }
}

TEST_F(UpdateFlow, ReaderTooOldSendsNothing) {
    // Set before begin(), because the reader tells its version when it is plugged in. Version 8 is
    // turned down with 3804 before the reader hears of an update.
    reader.sim.config().appVersion = "8";
    begin();
    waitForEnd();
    EXPECT_EQ(Record::instance().sdkErrorCode, "3804");
    EXPECT_TRUE(sent("AppBTUpdateStart").isEmpty());
}

// The reader is online before it has told who it is: it is asked again,
// and the identity it sends in answer is waited for, not taken to be missing.
TEST_F(UpdateFlow, AReaderWhoseIdentityComesLateIsUpdated) {
    offerThreeFiles();
    // Still starting up, the reader lets the requests on plugging in and on
    // the update's start go by; it answers only the update's repeated one.
    reader.sim.config().dataRequestsIgnored = 2;
    reader.plugIn();
    // The request made on plugging in must have reached the reader, and so used up the first of
    // the two ignored ones, before the update starts.
    ASSERT_TRUE(runUntil([&] { return !sent("MP200DataRequest").isEmpty(); }));
    ASSERT_TRUE(PcCardReaderMP200Controller::isCardReaderOnline());
    EXPECT_EQ(PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion(), "----");
    // begin(true) would wait for a version that cannot come yet, since the reader answers only a
    // request the update itself has to make.
    begin(false);
    waitForEnd();
    EXPECT_EQ(statuses, QStringList{"success"}) << Record::instance().sdkErrorCode.toStdString();
    // One on plugging in, one at the update's start, both ignored, and the repeated one that is
    // answered. A fourth would mean the update kept asking after it had the identity.
    EXPECT_EQ(sent("MP200DataRequest").size(), 3);
    EXPECT_EQ(sent("AppBTUpdateStart").size(), 1);
    EXPECT_EQ(reader.sim.files().value("MCI1"), server.files[2].contents);
}

TEST_F(UpdateFlow, AbsentReaderTimesOutOnTheUpdateClock) {
    // The limit is read from the shared record, in seconds, while the clock below moves in
    // milliseconds.
    Record::instance().timeOutSec = 60;
    begin(false);
    // Lets the connection check run and find no reader before the clock jumps on.
    drainEvents();
    clock.advanceMs(59'000);
    drainEvents();
    EXPECT_TRUE(statuses.isEmpty());
    // After 59 of the 60 seconds there was no outcome; this last second brings the timeout,
    // reported as 3801 and not as the 3802 of a reader that fails to answer.
    clock.advanceMs(1'000);
    waitForEnd();
    EXPECT_EQ(statuses, QStringList{"Fail"});
    EXPECT_EQ(Record::instance().sdkErrorCode, "3801");
}

TEST_F(UpdateFlow, SilentReaderIsCancelledAfterTheAnswerLimit) {
    // With no script the reader still connects and tells its version, but leaves AppBTUpdateStart
    // without an answer.
    reader.sim.config().script = {};
    begin();
    // The answer limit counts from the message, so the clock may move only once the start has gone
    // out; moved earlier, the time would not count against it.
    ASSERT_TRUE(runUntil([&] { return !sent("AppBTUpdateStart").isEmpty(); }));
    clock.advanceMs(UpdateTiming::shared().readerAnswerLimitMs);
    waitForEnd();
    EXPECT_EQ(Record::instance().sdkErrorCode, "3802");
    const auto cancels = sent("TransactionCancel");
    ASSERT_EQ(cancels.size(), 1);
    // The cancel names the operation it calls off, and goes out once although the reader never
    // answers.
    EXPECT_EQ(cancels[0].field("CancelCode"), "AppBTUpdate");
}

TEST_F(UpdateFlow, ReaderErrorAfterLaunchIsAnApplicationErrorWhenItsTextSaysSo) {
    // The host's code follows what the merchant would read: the reader's text
    // for the trigger code, and whether it holds the application-error text.
    const QString applicationError = localizedString("ApplicationError");
    const QString overlay = makeTempFolder("reader-error-texts");
    // Two texts are replaced: 0x5C holds the application-error text within a longer sentence, 0xA2
    // does not. The keys are in upper case while one case sends 5c, so finding its text must not
    // depend on the case of the code.
    writeFile(overlay, "strings/languageOptionEn/zz-reader-errors.json",
              QJsonDocument(QJsonObject{{"CTOS_0x5C", "Reader fault (%@). " + applicationError},
                                        {"CTOS_0xA2", "Reader fault (%@)."}})
                  .toJson());
    const struct {
        const char* trigger;
        bool overlaid;
        // Either this or errorCode is filled: an application error is described as 5001 in
        // readerErrorData, while other reader errors give the plain 3802 here.
        const char* sdkErrorCode;
        const char* errorCode;
    } cases[] = {
        {"a1", false, "", "5001"},
        {"77", false, "3802", ""}, // the library's own texts
        {"5c", true, "", "5001"},
        {"A2", true, "3802", ""},
    };
    server.files = {{"APPLI", "0", "V1", bytes(10, 1)}};
    // Kept for the cases that use the library's own texts and for the end of the test, as the
    // overlay is global and would reach later tests.
    const QString before = Bundle::current().overlayFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        Bundle::current().setOverlayFolder(c.overlaid ? overlay : before);
        // The folder only says where texts come from; the reload after it makes the change take
        // effect.
        StringTable::reload();
        Record::instance().startBTUpdate();
        statuses.clear();
        // The reader accepts the update and takes the file, then answers the launch with an error
        // in place of AppBTUpdateEnd.
        reader.sim.config().script = sim::Mp200SimScript::fromJson(
            QJsonObject{{"AppBTUpdateStart",
                         QJsonArray{QJsonObject{{"ConnectionKind", "AppBTUpdateInitComplete"}}}},
                        {"AppBTUpdateLaunchUpdater",
                         QJsonArray{QJsonObject{{"ConnectionKind", "Error"},
                                                {"ErrorCode", "AppUpdateError"},
                                                {"ErrorTriggerCode", c.trigger}}}}});
        begin(!PcCardReaderMP200Controller::isCardReaderOnline());
        waitForEnd();
        EXPECT_EQ(statuses, QStringList{"Fail"});
        EXPECT_EQ(Record::instance().sdkErrorCode, QString::fromLatin1(c.sdkErrorCode));
        EXPECT_EQ(Record::instance().readerErrorData.value("errorCode"),
                  QString::fromLatin1(c.errorCode));
        // The trigger code reaches the host as the reader wrote it, so a1 and 5c stay in lower
        // case.
        if (*c.errorCode) {
            EXPECT_EQ(Record::instance().readerErrorData.value("resultCode"), c.trigger);
        }
    }
    Bundle::current().setOverlayFolder(before);
    StringTable::reload();
}

TEST_F(UpdateFlow, RunningUpdaterHasNoTimeLimitAndEndsWithTheReader) {
    server.files = {{"APPLI", "0", "V1", bytes(10, 1)}};
    // The reader's updater says nothing until the test ends it.
    reader.sim.config().script = sim::Mp200SimScript::fromJson(
        QJsonObject{{"AppBTUpdateStart",
                     QJsonArray{QJsonObject{{"ConnectionKind", "AppBTUpdateInitComplete"}}}}});
    // The loss comes last because it unplugs the reader; after the normal end the reader is still
    // online for the next case.
    const struct {
        const char* ending;
        const char* status;
        const char* sdkErrorCode;
    } cases[] = {{"end", "success", ""}, {"loss", "Fail", "5003"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        Record::instance().startBTUpdate();
        statuses.clear();
        reader.sim.clearReceived();
        begin(!PcCardReaderMP200Controller::isCardReaderOnline());
        ASSERT_TRUE(runUntil([&] { return !sent("AppBTUpdateLaunchUpdater").isEmpty(); }));
        // Installing may take the reader far longer than any answer.
        clock.advanceMs(10 * 60'000);
        // Any limit still armed would see the ten minutes now. The empty lists below therefore
        // show that none runs during installation, neither to fail the update nor to cancel it.
        letDelaysSeeTheClock();
        EXPECT_TRUE(statuses.isEmpty());
        EXPECT_TRUE(sent("TransactionCancel").isEmpty());
        if (QString(c.ending) == "end")
            reader.sim.sendMessage({{"ConnectionKind", "AppBTUpdateEnd"}});
        else
            for (const auto& a : AccessoryManager::shared().connectedAccessories())
                AccessoryManager::shared().detach(a);
        waitForEnd();
        EXPECT_EQ(statuses, QStringList{c.status});
        EXPECT_EQ(Record::instance().sdkErrorCode, QString::fromLatin1(c.sdkErrorCode));
    }
}

TEST_F(UpdateFlow, UnplugDuringTransferFailsWith5003) {
    offerThreeFiles();
    // The cable goes as the reader takes the first section, before it can
    // answer: waiting for the section to show up would race the whole transfer.
    QObject context;
    // The context object ends this connection when the test body returns, before the fixture takes
    // down the reader.
    QObject::connect(&reader.sim, &sim::Mp200Simulator::messageReceived, &context,
                     [](const sim::Mp200SimMessage& m) {
                         if (m.kind != u"SendFile")
                             return;
                         // A further section finds no accessory left, so the cable is pulled only
                         // once.
                         for (const auto& a : AccessoryManager::shared().connectedAccessories())
                             AccessoryManager::shared().detach(a);
                     });
    begin();
    waitForEnd();
    EXPECT_EQ(statuses, QStringList{"Fail"});
    EXPECT_EQ(Record::instance().sdkErrorCode, "5003");
}

TEST_F(UpdateFlow, ReaderRestartingWithTheNewVersionIsNoFault) {
    offerThreeFiles();
    // Makes the simulated reader drop off after the update and come back as version 12 when next
    // plugged in.
    reader.sim.config().update.versionAfterUpdate = QStringLiteral("12");
    begin();
    waitForEnd();
    // The success is already recorded here. Waiting for the reader to go offline makes sure its
    // loss has happened before the record is checked for a second outcome.
    ASSERT_TRUE(runUntil([] { return !PcCardReaderMP200Controller::isCardReaderOnline(); }));
    drainEvents();
    EXPECT_EQ(statuses, QStringList{"success"}) << "the restart after the end is no loss";
    EXPECT_TRUE(Record::instance().sdkErrorCode.isEmpty());
    // Plugged in again, the reader tells its new version.
    for (const auto& a : AccessoryManager::shared().connectedAccessories())
        AccessoryManager::shared().detach(a);
    // Detached above first, so this is a new connection on which the reader is asked for its
    // identity again.
    reader.plugIn();
    EXPECT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() == "12";
    }));
}

TEST_F(UpdateFlow, RefusedSectionIsFetchedAgainUpToTheLimit) {
    const int limit = UpdateTiming::shared().maxResendsPerFile;
    const struct {
        int refusals;
        // One refusal, the most that is tolerated, and one more than that.
        const char* status;
    } cases[] = {{1, "success"}, {limit, "success"}, {limit + 1, "Fail"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusals);
        Record::instance().startBTUpdate();
        statuses.clear();
        reader.sim.clearReceived();
        offerThreeFiles();
        // The reader refuses the second section of the first file.
        reader.sim.config().update = {};
        reader.sim.config().update.errorFileName = QStringLiteral("APPLI.CAP");
        reader.sim.config().update.errorSection = 2;
        reader.sim.config().update.errorTimes = c.refusals;
        reader.sim.config().update.errorTriggerCode = QStringLiteral("77");
        // The server's request list grows over all cases, so fetches are counted from this point
        // only.
        const auto before = server.requests().size();
        begin(!PcCardReaderMP200Controller::isCardReaderOnline());
        waitForEnd();
        EXPECT_EQ(statuses, QStringList{c.status});
        int fetches = 0;
        for (auto i = before; i < server.requests().size(); ++i)
            fetches += server.requests()[i].command == "2" && server.requests()[i].number == "0";
        // The first fetch plus one for each refusal, capped at the limit: one refusal gives 2, and
        // limit + 1 refusals give 1 + limit, as the last one ends the update without a new fetch.
        EXPECT_EQ(fetches, 1 + std::min(c.refusals, limit));
        if (QString(c.status) == "success") {
            EXPECT_EQ(reader.sim.files().value("APPLI.CAP"), server.files[0].contents);
            // One for each of the three files; fetching the first again announces nothing to the
            // reader.
            EXPECT_EQ(sent("AppBTUpdateFileDownloading").size(), 3) << "no new notice";
        } else {
            EXPECT_EQ(Record::instance().sdkErrorCode, "3802");
            EXPECT_TRUE(sent("AppBTUpdateLaunchUpdater").isEmpty());
        }
    }
}

TEST_F(UpdateFlow, RepeatedAcknowledgementsInstallEveryFileOnce) {
    offerThreeFiles();
    // The reader acknowledges files more than once. Taking each acknowledgement as progress would
    // skip a file or launch the updater twice.
    reader.sim.config().update.repeatReceivedFile = 2;
    begin();
    waitForEnd();
    drainEvents();
    EXPECT_EQ(statuses, QStringList{"success"});
    EXPECT_EQ(reader.sim.files().value("APPLI.CAP"), server.files[0].contents);
    EXPECT_EQ(reader.sim.files().value("DATA1"), server.files[1].contents);
    EXPECT_EQ(reader.sim.files().value("MCI1"), server.files[2].contents);
    EXPECT_EQ(sent("AppBTUpdateLaunchUpdater").size(), 1);
}
