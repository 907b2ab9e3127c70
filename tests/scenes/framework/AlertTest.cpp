#include "FrameworkFixture.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <map>
#include <string>

using namespace zorv;
using namespace zorv::test;

namespace {

class AlertTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Animator::setInstant(false);
    }
    void TearDown() override {
        PpAlertViewController::dismissAlert();
        EXPECT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
        FrameworkTest::TearDown();
    }
    AlertController* shown() { return PcAlertControllerManager::instance().alertView().get(); }
    // The alerts stacked over the root, bottom first.
    std::vector<AlertController*> presented() {
        std::vector<AlertController*> out;
        for (ViewController* vc = changer->presentedViewController(); vc;
             vc = vc->presentedViewController())
            out.push_back(static_cast<AlertController*>(vc));
        return out;
    }
};

} // namespace

TEST_F(AlertTest, MessageComesUpAtOnceAndSuspendsInputForAMoment) {
    PpAlertViewController::showMessage("Card declined");
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(PcAlertControllerManager::isShowingAlert());
    EXPECT_EQ(shown()->title(), std::nullopt);
    EXPECT_EQ(shown()->message(), QString("Card declined"));
    ASSERT_EQ(shown()->buttons().size(), 1);
    EXPECT_EQ(shown()->buttons().front()->text(), "OK") << "the text of kq_t_006";
    EXPECT_EQ(Application::shared().ignoringLevel(), 1);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    EXPECT_GE(clock.elapsed(), 550);
    drainEvents();
    grabToPng(window.get(), "alert-message");
}

TEST_F(AlertTest, TappingTheButtonRunsTheHandlerThenForgetsTheAlert) {
    std::vector<bool> showingInHandler;
    PpAlertViewController::showAlert(
        QString("Connection"), QString("The server did not answer."),
        [&] { showingInHandler.push_back(PcAlertControllerManager::isShowingAlert()); }, "Retry");
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    ASSERT_NE(shown(), nullptr);
    tap(shown()->buttons().front());
    ASSERT_TRUE(runUntil([&] { return !showingInHandler.empty(); }));
    EXPECT_EQ(showingInHandler, (std::vector<bool>{true}));
    EXPECT_FALSE(PcAlertControllerManager::isShowingAlert());
    EXPECT_TRUE(runUntil([&] { return presented().empty(); }));
}

TEST_F(AlertTest, NewAlertReplacesTheShownOneAfterOneSecondAndDuplicatesDrop) {
    PpAlertViewController::showAlert(QString("T"), QString("first"), nullptr, "OK");
    AlertController* first = shown();
    ASSERT_NE(first, nullptr);
    QElapsedTimer clock;
    clock.start();
    PpAlertViewController::showAlert(QString("T"), QString("second"), nullptr, "OK");
    PpAlertViewController::showAlert(QString("T"), QString("second"), nullptr, "OK");
    PpAlertViewController::showAlert(QString("T"), QString("third"), nullptr, "OK");
    EXPECT_TRUE(first->isBeingDismissed());
    ASSERT_TRUE(runUntil([&] { return shown() && shown()->message() == QString("third"); }));
    EXPECT_GE(clock.elapsed(), 1000);
    const auto stack = presented();
    ASSERT_EQ(stack.size(), 2u) << "the duplicate of the second was dropped";
    EXPECT_EQ(stack[0]->message(), QString("second"));
    EXPECT_EQ(stack[1]->message(), QString("third"));
}

TEST_F(AlertTest, ConfirmationComesUpOverTheAlertAtOnce) {
    PpAlertViewController::showMessage("Reader not found");
    int first = 0, second = 0;
    PpAlertViewController::showConfirm(
        QString("Retry?"), QString("Try the card again."), "Retry", [&] { ++first; }, "Stop",
        [&] { ++second; });
    const auto stack = presented();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(shown(), stack[1]) << "only the confirmation is remembered";
    const auto& actions = stack[1]->actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].title, "Stop");
    EXPECT_EQ(actions[0].style, AlertActionStyle::Cancel);
    EXPECT_EQ(actions[1].title, "Retry");
    EXPECT_EQ(actions[1].style, AlertActionStyle::Default);
    EXPECT_EQ(stack[1]->buttons().front()->text(), "Stop") << "cancel sits first";
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    grabToPng(window.get(), "alert-confirm");
    tap(stack[1]->buttons().back());
    ASSERT_TRUE(runUntil([&] { return first == 1; }));
    EXPECT_EQ(second, 0);
}

TEST_F(AlertTest, MessageChangesInPlaceAndDismissalsLiftOnlyTheAlertsPause) {
    PpAlertViewController::setAlertMessage("nobody hears this");
    PpAlertViewController::showMessage("Updating 10%");
    PpAlertViewController::setAlertMessage("Updating 50%");
    EXPECT_EQ(shown()->message(), QString("Updating 50%"));
    EXPECT_EQ(shown()->messageLabel()->text(), "Updating 50%");
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    EXPECT_TRUE(PpAlertViewController::dismissAlert());
    EXPECT_TRUE(PcAlertControllerManager::isShowingAlert()) << "remembered until it is gone";
    ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));

    // A level held elsewhere (a request out) outlives alerts shown and
    // dismissed meanwhile, and dismissals with nothing shown.
    Application::shared().beginIgnoringInteractionEvents();
    PpAlertViewController::showMessage("Reader lost");
    EXPECT_EQ(Application::shared().ignoringLevel(), 2);
    EXPECT_TRUE(PpAlertViewController::dismissAlert()) << "cuts the alert's pause short";
    EXPECT_EQ(Application::shared().ignoringLevel(), 1);
    ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
    PpAlertViewController::showMessage("Reader lost again");
    ASSERT_TRUE(runUntil([] { return Application::shared().ignoringLevel() == 1; }));
    EXPECT_TRUE(PpAlertViewController::dismissAlert());
    ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
    EXPECT_FALSE(PpAlertViewController::dismissAlert());
    EXPECT_EQ(Application::shared().ignoringLevel(), 1);
    Application::shared().endIgnoringInteractionEvents();
}

TEST_F(AlertTest, WithoutAKeyWindowNothingIsShownAndInputResumes) {
    Application::shared().setKeyWindow(nullptr);
    PpAlertViewController::showMessage("lost");
    EXPECT_FALSE(PcAlertControllerManager::isShowingAlert());
    EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents());
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    Application::shared().setKeyWindow(window.get());
}

namespace {

// Alerts whose button is the payment's ending, the replacement's delay on a
// clock the test moves: nothing waits on the wall clock but the short input
// pause an alert begins with. Each button counts its taps by the alert's
// message, in the fixture: an alert left from a failed check still has
// somewhere to count.
class EndingAlertTest : public AlertTest {
protected:
    void SetUp() override {
        AlertTest::SetUp();
        Animator::setInstant(true);
        PpAlertViewController::setReplaceClock(&replaceClock);
    }
    void TearDown() override {
        // Whatever still waits comes up and is answered.
        for (int i = 0; i < 4 && settle() && !presented().empty(); ++i)
            answerTop();
        PpAlertViewController::setReplaceClock(nullptr);
        AlertTest::TearDown();
    }

public:
    // Lets every alert on its way come up, and what it begins settle.
    bool settle() {
        // Each delay begins as its alert is asked for: one step of the clock
        // brings up all that are on their way.
        if (PpAlertViewController::alertComingUp()) {
            if (!runUntil([this] { return replaceClock.waiterCount() > 0; }))
                return false;
            replaceClock.advanceMs(PpAlertViewController::replaceDelayMs);
            if (!runUntil([] { return !PpAlertViewController::alertComingUp(); }))
                return false;
        }
        drainEvents();
        return runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); });
    }
    // The person taps the last button of the alert on top (a confirmation's
    // default one).
    void answerTop() {
        const auto stack = presented();
        ASSERT_FALSE(stack.empty());
        tap(stack.back()->buttons().back());
        drainEvents();
    }
    std::vector<std::string> messagesUp() {
        std::vector<std::string> out;
        for (AlertController* alert : presented())
            out.push_back(alert->message().value_or(QString()).toStdString());
        return out;
    }
    PpAlertViewController::Handler counts(const char* message) {
        return [this, message] {
            ++runs[message];
        };
    }
    void showEnding(const char* message, std::function<bool()> carries = {},
                    std::function<bool()> due = {}) {
        PpAlertViewController::showEndingAlert(std::nullopt, QString::fromLatin1(message),
                                               counts(message), "OK", std::move(carries),
                                               std::move(due));
    }
    void showPlain(const char* message, std::function<bool()> due = {}) {
        PpAlertViewController::showAlert(std::nullopt, QString::fromLatin1(message),
                                         counts(message), "OK", std::move(due));
    }

    ManualClock replaceClock;
    std::map<std::string, int> runs;
    bool refusalStands = true;
};

} // namespace

// Asked for while the ending's alert is up, an alert, a confirmation or
// another ending's alert neither replaces it nor covers it: it waits, and
// comes up once the ending's button has run, if what it tells still holds.
TEST_F(EndingAlertTest, WhatIsAskedOverAnEndingWaitsUntilItsButtonHasRun) {
    struct Case {
        const char* name;
        std::function<void(EndingAlertTest&)> ask;
        bool comesUp;
    };
    const std::vector<Case> cases{
        {"alert", [](EndingAlertTest& t) { t.showPlain("notice", [] { return true; }); }, true},
        {"alert no longer due once the ending ran",
         [](EndingAlertTest& t) {
             t.showPlain("notice", [&t] { return t.runs["declined"] == 0; });
         },
         false},
        {"confirmation",
         [](EndingAlertTest& t) {
             PpAlertViewController::showConfirm(std::nullopt, "notice", "Retry", t.counts("notice"),
                                                "Stop", t.counts("stop"));
         },
         true},
        {"another ending", [](EndingAlertTest& t) { t.showEnding("notice"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        showEnding("declined");
        ASSERT_TRUE(settle());
        c.ask(*this);
        ASSERT_TRUE(settle());
        ASSERT_EQ(messagesUp(), std::vector<std::string>{"declined"});
        EXPECT_FALSE(presented().front()->isBeingDismissed());
        EXPECT_EQ(shown(), presented().front()) << "the stand-in answers the ending's alert";
        EXPECT_TRUE(PpAlertViewController::endingHolds());

        answerTop();
        ASSERT_TRUE(settle());
        EXPECT_EQ(runs["declined"], 1);
        EXPECT_EQ(messagesUp(),
                  c.comesUp ? std::vector<std::string>{"notice"} : std::vector<std::string>{});
        if (c.comesUp) {
            answerTop();
            ASSERT_TRUE(settle());
            EXPECT_EQ(runs["notice"], 1);
        }
        EXPECT_EQ(runs["declined"], 1);
        EXPECT_TRUE(presented().empty());
        EXPECT_FALSE(PpAlertViewController::endingHolds());
    }
}

// The ending replaces an alert that carries none, and while it is on its
// way up another alert asked for, or one already on its way, waits behind it
// rather than come up over it; the replaced alert's button never runs.
TEST_F(EndingAlertTest, OnItsWayUpTheEndingAlreadyHoldsTheScreen) {
    for (const bool noticeFirst : {false, true}) {
        SCOPED_TRACE(noticeFirst ? "the notice asked before the ending" : "the ending first");
        runs.clear();
        showPlain("reader");
        ASSERT_TRUE(settle());
        if (noticeFirst)
            showPlain("notice");
        showEnding("declined");
        if (!noticeFirst)
            showPlain("notice");
        EXPECT_TRUE(PpAlertViewController::endingHolds());
        ASSERT_TRUE(settle());
        ASSERT_EQ(messagesUp(), std::vector<std::string>{"declined"});

        answerTop();
        ASSERT_TRUE(settle());
        ASSERT_EQ(messagesUp(), std::vector<std::string>{"notice"});
        answerTop();
        ASSERT_TRUE(settle());
        EXPECT_EQ(runs, (std::map<std::string, int>{{"declined", 1}, {"notice", 1}}));
    }
}

// An ending on its way up that carries none by then (the reader's, while
// its money stands) holds nothing: the money's own ending asked meanwhile
// comes up rather than wait behind it, and the other, arriving, waits
// behind that one.
TEST_F(EndingAlertTest, OnItsWayUpAnEndingThatCarriesNoneHoldsNothing) {
    showPlain("reader");
    ASSERT_TRUE(settle());
    showEnding("reader ending", [] { return false; });
    showEnding("doubt");
    ASSERT_TRUE(settle());
    ASSERT_EQ(messagesUp(), std::vector<std::string>{"doubt"});
    answerTop();
    ASSERT_TRUE(settle());
    ASSERT_EQ(messagesUp(), std::vector<std::string>{"reader ending"});
    answerTop();
    ASSERT_TRUE(settle());
    EXPECT_EQ(runs, (std::map<std::string, int>{{"doubt", 1}, {"reader ending", 1}}));
}

// Once the flow says the ending is no longer its own (a later word took it
// over), an alert replaces it as any other.
TEST_F(EndingAlertTest, OnlyAnEndingTakenOverGivesWay) {
    showEnding("refused", [this] { return refusalStands; });
    ASSERT_TRUE(settle());
    // Waits behind it, and tells nothing once the refusal gave way.
    showPlain("reader hint", [this] { return refusalStands; });
    ASSERT_TRUE(settle());
    ASSERT_EQ(messagesUp(), std::vector<std::string>{"refused"});

    refusalStands = false;
    showPlain("reader error");
    ASSERT_TRUE(settle());
    ASSERT_EQ(messagesUp(), std::vector<std::string>{"reader error"});
    answerTop();
    ASSERT_TRUE(settle());
    EXPECT_EQ(runs, (std::map<std::string, int>{{"reader error", 1}}));
}

// An ending asked for in place of another alert (a reader's ending over its
// notice) comes up a moment later, and holds the screen meanwhile; once what
// it tells no longer holds by then (the gateway's refusal came), it is
// dropped, and the refusal that waited behind it comes up in its place.
TEST_F(EndingAlertTest, AnEndingNoLongerDueOnItsWayUpLeavesTheScreenToTheNext) {
    bool readerEndingDue = true;
    showPlain("notice");
    ASSERT_TRUE(settle());
    showEnding(
        "reader ending", [&readerEndingDue] { return readerEndingDue; },
        [&readerEndingDue] { return readerEndingDue; });
    showEnding("refused");
    readerEndingDue = false;
    // Up for a moment, the reader's ending would take a tap meant for none.
    ASSERT_TRUE(settle());
    ASSERT_EQ(messagesUp(), std::vector<std::string>{"refused"});
    answerTop();
    ASSERT_TRUE(settle());
    EXPECT_EQ(runs, (std::map<std::string, int>{{"refused", 1}}));
    EXPECT_TRUE(presented().empty());
}

// An alert waiting behind the ending belongs to the operation that asked for
// it: once the ending has answered that operation, it never comes up.
TEST_F(EndingAlertTest, WhatWaitsDropsOnceItsOperationAnswered) {
    auto operation = std::make_unique<PcSdkSceneController>();
    PpAlertViewController::showEndingAlert(
        std::nullopt, "declined",
        [this, op = operation.get()] {
            ++runs["declined"];
            op->finishWithCancel();
        },
        "OK");
    showPlain("notice");
    ASSERT_TRUE(settle());
    answerTop();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(presented().empty());
    EXPECT_EQ(runs, (std::map<std::string, int>{{"declined", 1}}));
    operation.reset();
}
