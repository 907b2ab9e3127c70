/*
 * Drives the network overlays, a waiting indicator and a progress bar, as scenes pushed on the
 * fixture's changer, both directly and through the gateway's static entry points. A show pushes
 * the overlay; a close pops it, and callbacks handed over with the close are kept by a shared
 * manager until one of its repeated checks finds the indicator gone. The tests therefore alternate
 * between requests and waiting: waitIdle lets a push or pop finish, and runUntil or tick brings on
 * the check. Since the manager is one instance for all tests, a pending wait has to be ended
 * before the next test starts.
 */
#include "FrameworkFixture.h"

#include "gateway/NetworkIndicator.h"
#include "model/PcLanguageManager.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsNetworkProgressBar.h"
#include "scenes/framework/PsNetworkWaitingIndicator.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;

namespace {

class NetworkOverlayTest : public FrameworkTest {
protected:
    PpNetworkIndicatorManager& manager = PpNetworkIndicatorManager::instance();
    // Makes one check by hand, the same one the manager's timer makes, so a test can count checks
    // instead of waiting for them.
    void tick() { manager.waitingForClosingNetworkIndicator(); }
    bool indicatorShown() {
        return qobject_cast<PsNetworkWaitingIndicator*>(changer->activeSceneViewController());
    }
    void TearDown() override {
        // Leave no wait running into the next test.
        if (manager.isWaiting()) {
            // The check runs with no window set so that the wait can end even if an indicator is
            // still on the changer. The window goes back before the base class tears down.
            Application::shared().setWindow(nullptr);
            tick();
            Application::shared().setWindow(window.get());
        }
        FrameworkTest::TearDown();
    }
};

} // namespace

TEST_F(NetworkOverlayTest, TheWaitingIndicatorIsPushedOnce) {
    // Drops what the setup logged, so that the empty log expected below speaks only of the
    // overlay's push and pop.
    log.clear();
    auto first = showNetworkIndicator();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(changer->activeSceneViewController(), first.get());
    EXPECT_TRUE(first->indicator && first->indicator->isAnimating());
    EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(isNetworkOverlayShown());
    // A second show hands back the indicator already up, and the changer still holds two scenes:
    // the root and that indicator.
    EXPECT_EQ(showNetworkIndicator(), first);
    EXPECT_EQ(changer->childViewControllers().size(), 2u);
    grabToPng(window.get(), "PsNetworkWaitingIndicator");

    bool closed = false;
    closeNetworkIndicator([&] { closed = true; });
    ASSERT_TRUE(runUntil([&] { return closed; }, 3000));
    EXPECT_EQ(changer->activeSceneViewController(), root.get());
    EXPECT_FALSE(Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(log.empty()) << "the scene under the overlay neither disappeared nor appeared: "
                             << (log.empty() ? std::string() : log.front());

    bool direct = false;
    // No event is processed between this call and the expectation, so only a synchronous
    // completion can pass.
    closeNetworkIndicator([&] { direct = true; });
    EXPECT_TRUE(direct) << "nothing to close: the completion runs at once";
}

TEST_F(NetworkOverlayTest, CallbacksRunAtTheFirstCheckAfterTheIndicatorIsGone) {
    showNetworkIndicator();
    ASSERT_TRUE(waitIdle());
    QStringList order;
    closeNetworkIndicatorWhenShown([&] { order << "A"; });
    closeNetworkIndicatorWhenShown([&] { order << "B"; }); // a second caller waits too
    EXPECT_EQ(manager.waitingTimer().interval(), 200);
    EXPECT_TRUE(manager.waitingTimer().isActive());
    // Checked before events run again, because the timer may fire during the next wait.
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(indicatorShown());
    // Driven by the real 0.2 s timer.
    ASSERT_TRUE(runUntil([&] { return order.size() == 2; }, 2000));
    EXPECT_EQ(order, QStringList({"A", "B"}));
    EXPECT_FALSE(manager.isWaiting());
}

TEST_F(NetworkOverlayTest, AnIndicatorThatStaysIsPoppedAgainEveryTwentyChecks) {
    showNetworkIndicator();
    ASSERT_TRUE(waitIdle());
    changer->setEnable(false); // the pop of the close is refused
    int calls = 0;
    closeNetworkIndicatorWhenShown([&] { ++calls; });
    // The accessor gives a const timer, hence the cast. Left running, its own checks would add to
    // the count below.
    const_cast<QTimer&>(manager.waitingTimer()).stop(); // the checks are driven by hand
    changer->setEnable(true);
    // Checks 1 to 19 leave the indicator alone, although the changer would accept a pop again.
    for (int i = 0; i < 19; ++i)
        tick();
    EXPECT_TRUE(indicatorShown());
    EXPECT_FALSE(changer->isAnimating());
    tick(); // the 20th check pops it
    EXPECT_EQ(manager.waitcount(), 20);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(indicatorShown());
    EXPECT_EQ(calls, 0);
    // The 20th check only pops. The 21st finds the indicator gone and runs the callback, and the
    // 22nd has none left to run.
    tick();
    EXPECT_EQ(calls, 1);
    tick();
    EXPECT_EQ(calls, 1);
}

TEST_F(NetworkOverlayTest, ANewIndicatorHandsWaitingCallbacksOnInsteadOfDroppingThem) {
    showNetworkIndicator();
    ASSERT_TRUE(waitIdle());
    QStringList order;
    closeNetworkIndicatorWhenShown([&] { order << "reply 1"; });
    ASSERT_TRUE(waitIdle());
    auto second = showNetworkIndicator(); // the next request starts
    ASSERT_TRUE(second);
    EXPECT_FALSE(manager.isWaiting());
    EXPECT_TRUE(order.isEmpty()) << "not inside the show";
    // The first reply arrives while the second indicator is still up, so it does not wait for that
    // one to close.
    ASSERT_TRUE(runUntil([&] { return !order.isEmpty(); }, 2000));
    EXPECT_EQ(order, QStringList({"reply 1"}));
    ASSERT_TRUE(waitIdle());
    closeNetworkIndicatorWhenShown([&] { order << "reply 2"; });
    ASSERT_TRUE(runUntil([&] { return order.size() == 2; }, 2000));
    EXPECT_EQ(order.last(), "reply 2");
}

TEST_F(NetworkOverlayTest, AScreenThatClosesUnderAnOverlayStillLetsTheCallbackRun) {
    PcSdkSceneController op;
    op.presentFullScreen(makeScene("payment"));
    ASSERT_TRUE(showNetworkIndicator());
    int calls = 0;
    closeNetworkIndicatorWhenShown([&] { ++calls; });
    op.finishWithCancel(); // the library's screen goes while the overlay shows
    EXPECT_EQ(window->rootViewController(), changer.get());
    // The overlay went with the screen that carried it, so a single check is enough to run the
    // callback.
    tick();
    EXPECT_EQ(calls, 1);
    tick();
    EXPECT_EQ(calls, 1);
    drainEvents();
}

TEST_F(NetworkOverlayTest, TheProgressBarShowsItsMessageAndProportion) {
    auto bar = showNetworkProgressBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(isNetworkOverlayShown());
    EXPECT_EQ(bar->labelProgressMessage->text(), localizedString("progressbar_message"));
    EXPECT_EQ(bar->shownProgress(), 0.0);
    bar->setProgressPropotion(0.25);
    EXPECT_EQ(bar->progressPropotion(), 0.25);
    EXPECT_EQ(bar->shownProgress(), 0.0) << "the bar follows on a later turn";
    drainEvents();
    EXPECT_DOUBLE_EQ(bar->shownProgress(), 0.25);
    grabToPng(window.get(), "PsNetworkProgressBar");
    // A proportion above the range is held at 1.0, in the stored value as well as on the bar.
    bar->setProgressPropotion(1.5);
    EXPECT_EQ(bar->progressPropotion(), 1.0);
    drainEvents();
    EXPECT_DOUBLE_EQ(bar->shownProgress(), 1.0);

    int calls = 0;
    closeNetworkIndicatorWhenShown([&] { ++calls; }); // pops the progress bar
    ASSERT_TRUE(runUntil([&] { return calls == 1; }, 2000));
    EXPECT_FALSE(isNetworkOverlayShown());
}

TEST_F(NetworkOverlayTest, TheGatewayClientShowsAndClosesTheseOverlays) {
    installNetworkIndicatorIntoGateway();
    NetworkIndicator::show();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(indicatorShown());
    int replies = 0;
    NetworkIndicator::closeWhenShown([&] { ++replies; });
    // Two replies may close the same indicator; each callback still runs, which brings the count
    // to 2.
    NetworkIndicator::closeWhenShown([&] { ++replies; });
    ASSERT_TRUE(runUntil([&] { return replies == 2; }, 3000));
    EXPECT_FALSE(isNetworkOverlayShown());

    auto setFraction = NetworkIndicator::showProgressBar();
    ASSERT_TRUE(waitIdle());
    setFraction(0.5);
    drainEvents();
    auto* bar = qobject_cast<PsNetworkProgressBar*>(changer->activeSceneViewController());
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->shownProgress(), 0.5);
    NetworkIndicator::close();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(isNetworkOverlayShown());
    setFraction(0.9); // the bar is gone: nothing happens
}
