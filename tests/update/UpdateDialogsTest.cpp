// The update with dialogs on: the alerts the merchant sees and their buttons.
#include "UpdateFixture.h"
#include "model/PcLanguageManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "support/SceneGrab.h"
#include "zorv/ZorvHandler.h"

using namespace zorv;
using namespace zorv::test;

namespace {
using R = ZorvResponseParam;

// Adds a visible window with a root view controller to UpdateCall, so that alerts have somewhere
// to appear and can be grabbed as pictures.
class UpdateWithDialogs : public UpdateCall {
protected:
    std::unique_ptr<Window> window;

    void SetUp() override {
        UpdateCall::SetUp();
        window = std::make_unique<Window>();
        Application::shared().setWindow(window.get());
        window->setRootViewController(std::make_shared<ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The alert is dismissed and the queued events run while the window still exists. The
        // application lets go of the window before it is destroyed, and the base class is torn
        // down last.
        PpAlertViewController::dismissAlert();
        drainEvents();
        window->setRootViewController(nullptr);
        Application::shared().setWindow(nullptr);
        window.reset();
        UpdateCall::TearDown();
    }
    // The statuses written, without the operation's own resets.
    QStringList outcomes() const {
        QStringList out = statuses;
        out.removeAll(QStringLiteral("idle"));
        return out;
    }
};
} // namespace

TEST_F(UpdateWithDialogs, WaitsForTheReaderThenShowsProgressAndSuccess) {
    // The files are on offer but no reader is plugged in, so the call has to stop at the waiting
    // alert.
    offerThreeFiles();
    callUpdate(true);
    ASSERT_TRUE(runUntil([] { return alertSays("Connect the card reader"); }));
    drainEvents();
    grabToPng(window.get(), "update-waiting");

    QStringList progress;
    // Reads the alert at the moment the simulator receives each download message, so the list
    // holds the text that was on screen for each file.
    QObject::connect(&reader.sim, &sim::Mp200Simulator::messageReceived, window.get(),
                     [&](const sim::Mp200SimMessage& m) {
                         if (m.kind == "AppBTUpdateFileDownloading" && alert() &&
                             alert()->message())
                             progress << *alert()->message();
                         if (m.kind == "AppBTUpdateFileDownloading" &&
                             m.fields.value("ProcessingFileNo").toInt() == 1)
                             grabToPng(window.get(), "update-progress");
                     });
    reader.plugIn();
    // The launch message follows the last file, so by then the list has its three entries, and
    // entry 1 belongs to file 2.
    ASSERT_TRUE(runUntil([&] { return !sent("AppBTUpdateLaunchUpdater").isEmpty(); }));
    ASSERT_EQ(progress.size(), 3);
    EXPECT_TRUE(progress[1].startsWith("Installing file 2 of 3")) << progress[1].toStdString();

    ASSERT_TRUE(runUntil([&] { return !alert(); }));
    // The success alert follows the progress alert after a delay on the test clock, so the clock
    // is moved on by hand once the progress has gone.
    clock.advanceMs(UpdateTiming::shared().successAlertDelayMs);
    ASSERT_TRUE(runUntil([] { return alertSays("was updated"); }));
    drainEvents();
    grabToPng(window.get(), "update-success");
    EXPECT_TRUE(answers.empty()) << "the host hears once the merchant has seen the result";
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    // Gives a second answer the chance to arrive before the answers are counted.
    drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text(R::status()), "success");
}

TEST_F(UpdateWithDialogs, ServerRefusalIsShownThenAnswered) {
    server.enqueue(sim::TmsReply::xml("<response><code>E9</code></response>"));
    reader.plugIn();
    // The version reads "----" until the reader has reported its own, so this waits until the
    // reader's data is in before the update starts.
    ASSERT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
    }));
    callUpdate(true);
    ASSERT_TRUE(runUntil([] { return alertSays("refused"); }));
    drainEvents();
    grabToPng(window.get(), "update-error");
    EXPECT_TRUE(answers.empty());
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    // The host gets 3802 as the error, and the server's own code, E9, travels beside it as the
    // result code.
    EXPECT_EQ(answers[0].text(R::errorCode()), "3802");
    EXPECT_EQ(answers[0].text(R::resultCode()), "E9");
    EXPECT_EQ(sent("Error").size(), 1);
}

TEST_F(UpdateWithDialogs, StartDialogCancelsAndALateServerAnswerChangesNothing) {
    offerThreeFiles();
    // A held reply leaves the request open until answerHeld is called, which keeps the start
    // dialog up long enough to be cancelled.
    server.enqueue({sim::TmsReply::Ending::Hold, 200, "text/xml", {}});
    QStringList replies;
    // The log line is the sign that the late reply has come in, since nothing else is meant to
    // change when it does.
    const Log::Sink previous = Log::setSink([&](LogArea, const QString& line) {
        if (line.contains("terminal-management request") && line.contains("reply:"))
            replies << line;
    });
    reader.plugIn();
    callUpdate(true);
    ASSERT_TRUE(runUntil([] { return alertSays(localizedString("Dialog_032_1")); }));
    // The button is pressed only after the request has reached the server, so the cancel falls
    // between request and reply.
    ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].text(R::status()), "cancel");
    const auto cancels = sent("TransactionCancel");
    ASSERT_EQ(cancels.size(), 1);
    EXPECT_EQ(cancels[0].field("CancelCode"), "AppBTUpdate");

    // The server answers after all: the update stays cancelled.
    server.answerHeld();
    const bool arrived = runUntil([&] { return !replies.isEmpty(); });
    // Put back before the assertion below, because a failed ASSERT leaves the function and this
    // sink refers to the local list.
    Log::setSink(previous);
    ASSERT_TRUE(arrived);
    drainEvents();
    // These checks mean something only after the late reply has been logged and the events have
    // run. Before that they would hold in any case.
    EXPECT_TRUE(sent("SendFile").isEmpty());
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(outcomes(), QStringList{"Cancel"});
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(UpdateWithDialogs, UnplugDuringTheTransferShowsTheBusyAlertLater) {
    offerThreeFiles();
    reader.plugIn();
    callUpdate(true);
    // Waits for both a file on its way and a visible alert, so that the unplug falls into the
    // transfer with the progress showing.
    ASSERT_TRUE(runUntil([&] { return !sent("SendFile").isEmpty() && alert(); }));
    for (const auto& a : AccessoryManager::shared().connectedAccessories())
        AccessoryManager::shared().detach(a);
    const QString busy = localizedString("CardReaderIsBusy");
    ASSERT_TRUE(runUntil([] { return !alert(); })) << "the progress goes first";
    drainEvents();
    // The delay has not passed on the test clock yet, so the progress has gone and nothing has
    // taken its place.
    EXPECT_FALSE(alertSays(busy));
    clock.advanceMs(UpdateTiming::shared().busyAlertDelayMs);
    ASSERT_TRUE(runUntil([&] { return alertSays(busy); }));
    EXPECT_TRUE(answers.empty()) << "the merchant sees the loss first";

    // The reader comes back while the alert waits: its button stops the
    // reader's side of the update too.
    reader.sim.clearReceived();
    reader.plugIn();
    // This request shows that the reader is connected again. The simulator's messages were cleared
    // just before, so it cannot be the one from the first connection.
    ASSERT_TRUE(runUntil([&] { return !sent("MP200DataRequest").isEmpty(); }));
    drainEvents();
    ASSERT_TRUE(alertSays(busy));
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text(R::errorCode()), "5003");
    EXPECT_EQ(outcomes(), QStringList{"Fail"});
    // The cancel goes to the reader that came back, after the button was pressed, so that its side
    // of the update ends as well.
    ASSERT_TRUE(runUntil([&] { return !sent("TransactionCancel").isEmpty(); }));
    EXPECT_EQ(sent("TransactionCancel")[0].field("CancelCode"), "AppBTUpdate");
    // Counts only messages since the clearing above, so the start of the first update is not among
    // them.
    EXPECT_TRUE(sent("AppBTUpdateStart").isEmpty()) << "no second update begins";
}

TEST_F(UpdateWithDialogs, AReaderErrorWithoutATextOfItsOwnShowsTheGeneralOne) {
    // Makes the simulator answer the start of the update with an error that carries trigger code
    // 77.
    reader.sim.config().script.replies["AppBTUpdateStart"] = {QJsonObject{
        {"ConnectionKind", "Error"}, {"ErrorCode", "AppUpdateError"}, {"ErrorTriggerCode", "77"}}};
    reader.plugIn();
    ASSERT_TRUE(runUntil([] {
        return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() != "----";
    }));
    // A key without a text comes back as itself, so equality proves that this code has none. If a
    // text were added for it, the test would no longer reach the general message.
    ASSERT_EQ(localizedString("CTOS_0x77"), "CTOS_0x77") << "the code has a text of its own";
    callUpdate(true);
    ASSERT_TRUE(
        runUntil([] { return alert() && alert()->message() && !alert()->buttons().isEmpty(); }));
    // The general message has a place for the trigger code, which is filled with 77.
    EXPECT_EQ(*alert()->message(),
              StringTable::format(localizedString("Common_Dialog_102"), {QStringLiteral("77")}));
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].text(R::errorCode()), "3802");
}

TEST_F(UpdateWithDialogs, DisconnectUnderAResultAlertLeavesItsButtonToAnswer) {
    server.enqueue(sim::TmsReply::xml("<response><code>E9</code></response>"));
    reader.plugIn();
    callUpdate(true);
    ASSERT_TRUE(runUntil([] { return alertSays("refused"); }));
    for (const auto& a : AccessoryManager::shared().connectedAccessories())
        AccessoryManager::shared().detach(a);
    ASSERT_TRUE(runUntil([] { return !PcCardReaderMP200Controller::isCardReaderOnline(); }));
    // Moves past the time at which a lost reader would bring up the busy alert, so that the
    // refusal still showing is a real result and not just too early a look.
    clock.advanceMs(UpdateTiming::shared().busyAlertDelayMs);
    drainEvents();
    ASSERT_TRUE(alertSays("refused")) << "the refusal stays until its button is pressed";
    EXPECT_TRUE(answers.empty());
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    drainEvents();
    ASSERT_EQ(answers.size(), 1u);
    // The first result stands: the host gets 3802 for the refusal, not the 5003 that a disconnect
    // during the transfer gives.
    EXPECT_EQ(answers[0].text(R::errorCode()), "3802");
    EXPECT_EQ(outcomes(), QStringList{"Fail"});
}

TEST_F(UpdateWithDialogs, WaitingAlertCancelsOnceAndALateReaderStartsNothing) {
    callUpdate(true);
    ASSERT_TRUE(runUntil([] { return alertSays("Connect the card reader"); }));
    press();
    ASSERT_TRUE(runUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].text(R::status()), "cancel");

    reader.plugIn();
    // Shows that the reader really connected, so the missing start message below is not due to a
    // missing reader.
    ASSERT_TRUE(runUntil([&] { return !sent("MP200DataRequest").isEmpty(); }));
    // Lets the delay pass after which a connected reader is checked, so an update that was still
    // waiting would have had its chance to start.
    clock.advanceMs(UpdateTiming::shared().connectCheckDelayMs);
    letDelaysSeeTheClock();
    EXPECT_TRUE(sent("AppBTUpdateStart").isEmpty());
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(outcomes(), QStringList{"Cancel"});
}
