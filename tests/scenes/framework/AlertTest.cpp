#include "FrameworkFixture.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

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
