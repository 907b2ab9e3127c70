/*
 * Checks where the message toast sits, how it fades over time, and how taps and new messages cut
 * it short. One toast instance serves every message: showing another text moves that widget to the
 * given container and restarts its timer. Because the instance and its text measurer outlive a
 * test, the fixture clears both.
 */
#include "FrameworkFixture.h"

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "scenes/framework/PpMessageToastView.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

using namespace zorv;
using namespace zorv::test;

namespace {
class ToastTest : public FrameworkTest {
protected:
    // The measurer set by the first test captures a local variable by reference, so it must not
    // stay installed once that test has returned.
    void TearDown() override {
        PpMessageToastView::removeNow();
        PpMessageToastView::setTextMeasurer(nullptr);
        FrameworkTest::TearDown();
    }
};
} // namespace

TEST_F(ToastTest, ToastSitsCentredAboveTheBottomOfItsContainer) {
    QWidget container;
    container.resize(400, 700);
    qreal askedWidth = 0;
    PpMessageToastView::setTextMeasurer([&](const QFont&, const QString&, qreal maxWidth) {
        askedWidth = maxWidth;
        return QSizeF(100, 17);
    });
    PpMessageToastView::showMessage("Saved", &container);
    PpMessageToastView* toast = PpMessageToastView::instance();
    ASSERT_NE(toast, nullptr);
    // The text may take 80 % of the container: 0.8 * 400 = 320.
    EXPECT_EQ(askedWidth, 320);
    // The measured 100 by 17 text grows by 20 and 22 to 120 by 39. Centred, x is (400 - 120) / 2 =
    // 140, and a top 49 above the bottom edge leaves 10 below the toast.
    EXPECT_EQ(view::frame(toast), QRect(140, 700 - 49, 120, 39));
    EXPECT_EQ(toast->parentWidget(), &container);
    EXPECT_EQ(toast->messageLabel()->text(), "Saved");

    QWidget other;
    other.resize(300, 500);
    PpMessageToastView::showMessage("Moved", &other);
    EXPECT_EQ(toast->parentWidget(), &other) << "the one toast moves to the new container";
    EXPECT_EQ(view::frame(toast), QRect(90, 500 - 49, 120, 39));
}

TEST_F(ToastTest, ToastFadesInStaysAndFadesOut) {
    // The fades must run in real time here, as the test reads the alpha and the clock between
    // their steps.
    Animator::setInstant(false);
    PpMessageToastView::showMessage("Receipt sent to the customer", root->view());
    PpMessageToastView* toast = PpMessageToastView::instance();
    ASSERT_NE(toast, nullptr);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(view::alpha(toast), 0.0);
    EXPECT_TRUE(toast->viewing());
    ASSERT_TRUE(runUntil([&] { return view::alpha(toast) == 1.0; }));
    EXPECT_GE(clock.elapsed(), 200) << "fully visible after the 0.2 s fade";
    grabToPng(window.get(), "toast");
    // The wait gets 6 s because the toast stays fully visible for 3 s after its 0.2 s fade in.
    ASSERT_TRUE(runUntil([&] { return view::alpha(toast) < 1.0; }, 6000));
    EXPECT_GE(clock.elapsed(), 3200) << "fading from 3.2 s";
    EXPECT_TRUE(toast->viewing());
    ASSERT_TRUE(runUntil([&] { return !toast->viewing(); }));
    // Once faded out the toast is only detached from its container; the object itself remains and
    // can still be asked for its timer.
    EXPECT_EQ(toast->parentWidget(), nullptr);
    EXPECT_FALSE(toast->timer()->isActive()) << "the timer fired once";
}

TEST_F(ToastTest, TapHidesAndANewMessageReplacesAtOnce) {
    PpMessageToastView::showMessage("first", root->view());
    PpMessageToastView* toast = PpMessageToastView::instance();
    drainEvents();
    EXPECT_EQ(view::alpha(toast), 1.0);
    test::tap(toast);
    EXPECT_FALSE(toast->timer()->isActive()) << "a tap cancels the timer";
    // A new toast while the old one fades: the old fade must not take it down.
    PpMessageToastView::showMessage("second", root->view());
    EXPECT_EQ(toast->messageLabel()->text(), "second");
    EXPECT_TRUE(toast->timer()->isActive());
    // Lets whatever the first toast's fade left pending run, so that a late completion would show
    // up in the checks below.
    drainEvents();
    EXPECT_TRUE(toast->viewing());
    EXPECT_EQ(toast->parentWidget(), root->view());
    EXPECT_EQ(view::alpha(toast), 1.0);
}
