/*
 * Exercises what a scene does by itself: choosing and binding its layout, closing, and answering
 * the keyboard, notifications and rotation. Most tests use the root scene that the fixture has
 * placed in a changer and a phone-sized window, and make further scenes to push or to leave
 * outside. Being on the changer's stack matters throughout: a scene outside it cannot close, does
 * not move for the keyboard and counts as a root. Device, Animator and the orientation keeper are
 * shared state that a test sets before the step that reads it.
 */
#include "FrameworkFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/UIControlExtension.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace zorv;
using namespace zorv::test;
using Style = BcSceneChangerTransitionStyle;

TEST_F(FrameworkTest, LayoutNamesFollowTheDeviceAndOutletsBind) {
    EXPECT_EQ(BsSceneBase::nibNameForDevice(QString("PsCardRead")), QString("PsCardRead"));
    EXPECT_EQ(BsSceneBase::nibNameForDevice(std::nullopt), std::nullopt);
    EXPECT_TRUE(root->loadError().isEmpty()) << root->loadError().toStdString();
    EXPECT_EQ(root->view()->property("variant").toString(), "phone");
    ASSERT_TRUE(root->continueButton);
    EXPECT_TRUE(UIControlExtension::exclusiveRollTouch(root->continueButton));
    EXPECT_TRUE(view::isExclusiveTouch(root->amountLabel)) << "every view below is exclusive";

    // The idiom is switched before makeScene, so the next scene takes the layout with the -iPad
    // suffix. The "variant" property comes from the loaded layout and shows that the right file
    // was read, not merely named.
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    EXPECT_EQ(BsSceneBase::nibNameForDevice(QString("PsCardRead")), QString("PsCardRead-iPad"));
    auto pad = makeScene("pad");
    EXPECT_EQ(pad->nibName(), "FwSampleScene-iPad");
    EXPECT_EQ(pad->view()->property("variant").toString(), "pad");
    EXPECT_TRUE(pad->loadError().isEmpty());
}

// A bad layout does not stop a scene from being made. The problem is kept as text in loadError,
// and the scene still has a view that can be pushed and become active.
TEST_F(FrameworkTest, BrokenLayoutsAreReportedAndNeverCrash) {
    // No layout of that name: the scene still gets a view.
    auto missing = std::make_shared<FwScene>("missing", &log, "NoSuchScene");
    ASSERT_NE(missing->view(), nullptr);
    EXPECT_TRUE(missing->loadError().contains("NoSuchScene"));
    EXPECT_FALSE(missing->continueButton);
    changer->pushSceneWithStyle(missing, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(changer->activeSceneViewController(), missing.get());

    // A scene class without the layout's actions: each one is named.
    auto plain = std::make_shared<BsSceneBase>("FwSampleScene");
    // Called for its effect: asking for the view loads the layout, and only then can loadError
    // name the missing actions.
    plain->view();
    EXPECT_TRUE(plain->loadError().contains("onContinue")) << plain->loadError().toStdString();
    EXPECT_TRUE(plain->loadError().contains("onBack"));

    // An outlet the layout lacks.
    class Extra : public FwScene {
    public:
        using FwScene::FwScene;
        QPointer<QLabel> ghost;
        // The inherited outlets are bound first and are all found, so the message names ghostLabel
        // and nothing else. Left out, they would stay unbound in this scene.
        void bindOutlets(OutletBinder& b) override {
            FwScene::bindOutlets(b);
            b.bind("ghostLabel", ghost);
        }
    };
    auto extra = std::make_shared<Extra>("extra", &log);
    extra->view();
    EXPECT_EQ(extra->loadError(), "missing outlets: ghostLabel");
}

// Each flag stretches one axis to the parent and leaves the other alone. From (20, 30, 50, 100) in
// a parent of 400 by 800, the width flag gives x 0 and width 400 but keeps y 30 and height 100.
TEST_F(FrameworkTest, FitToSuperviewFollowsTheLayoutFlags) {
    QWidget super;
    super.setGeometry(0, 0, 400, 800);
    auto scene = makeScene("fit");
    QWidget* v = scene->view();
    v->setParent(&super);
    struct Row {
        bool width, height;
        QRect expected;
    };
    for (const Row& row :
         {Row{true, false, QRect(0, 30, 400, 100)}, Row{false, true, QRect(20, 0, 50, 800)},
          Row{true, true, QRect(0, 0, 400, 800)}, Row{false, false, QRect(20, 30, 50, 100)}}) {
        v->setProperty("layoutWidthEqualSuperView", row.width);
        v->setProperty("layoutHeightEqualSuperView", row.height);
        // Put back in each row, because fitToSuperview has overwritten the geometry in the row
        // before.
        v->setGeometry(20, 30, 50, 100);
        scene->fitToSuperview();
        EXPECT_EQ(v->geometry(), row.expected) << row.width << row.height;
    }
    // A QWidget deletes its children when it is destroyed, so the scene's view is taken out of
    // super before either of them goes.
    v->setParent(nullptr);
}

TEST_F(FrameworkTest, CloseSceneRunsTheLatestHandlerOnceAfterThePop) {
    auto next = makeScene("next");
    changer->pushSceneWithStyle(next, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(root->isRootScene());
    EXPECT_FALSE(next->isRootScene());
    EXPECT_TRUE(next->isActiveScene());
    EXPECT_FALSE(root->isActiveScene());
    EXPECT_EQ(next->sceneChanger(), changer.get());

    int first = 0;
    std::vector<QObject*> args;
    bool poppedFirst = false;
    next->registerCloseHandler([&](QObject*) { ++first; });
    // Replaces the handler registered just before, so first stays 0. It looks at the active scene
    // from inside, which must already be the root: the handler may start the next change only once
    // the pop is over.
    next->registerCloseHandler([&](QObject* arg) {
        args.push_back(arg);
        poppedFirst = changer->activeSceneViewController() == root.get();
    });
    // Copies the handler to the root and leaves next's own in place, so the close below still runs
    // it once.
    root->takeDidCloseBlock(*next);
    next->backAction = [&] {
        next->closeScene();
    };
    tap(next->backButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(args, (std::vector<QObject*>{nullptr}));
    EXPECT_TRUE(poppedFirst);
    EXPECT_TRUE(root->didCloseBlock()) << "copied from the other scene";

    // A scene without a changer has nothing to be popped from. Closing it does nothing, and the
    // handler does not run, since no close took place.
    auto outside = makeScene("outside");
    bool ran = false;
    outside->registerCloseHandler([&](QObject*) { ran = true; });
    outside->closeScene();
    drainEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(outside->isRootScene());
    EXPECT_FALSE(outside->isActiveScene());
    EXPECT_EQ(outside->sceneChanger(), nullptr);
}

TEST_F(FrameworkTest, KeyboardShiftMovesTheActiveSceneClearOfTheKeyboard) {
    const QRect keyboard(0, 451, 375, 216);
    const QVariantMap info{{Application::keyboardFrameEndUserInfoKey, keyboard}};
    // With no frame in the notification the height is taken as 0, and the scene then stays where
    // it is.
    EXPECT_EQ(root->keyboardWillShow(info), 216);
    EXPECT_EQ(root->keyboardWillShow({}), 0);
    EXPECT_EQ(root->keyboardWillShowHandler({}, QRect(0, 400, 100, 71)), 0);
    // Bottom plus the status bar (20) lies above the keyboard's top: nothing moves.
    EXPECT_EQ(root->keyboardWillShowHandler(info, QRect(0, 300, 100, 100)), 0);
    EXPECT_EQ(view::frame(root->view()).y(), 0);
    // 40 points below the keyboard's top: up by 40 over 0.3 s.
    Animator::setInstant(false);
    // The field ends at 400 + 71 = 471, and the status bar's 20 makes 491. The keyboard's top is
    // at 451, so the view has to rise by 491 - 451 = 40. The frame from before the move is
    // remembered, because hiding the keyboard must restore it.
    EXPECT_EQ(root->keyboardWillShowHandler(info, QRect(0, 400, 100, 71)), 40);
    EXPECT_EQ(root->rootViewOriginalFrame(), QRect(0, 0, 375, 667));
    ASSERT_TRUE(runUntil([&] { return Animator::runningCount() == 0; }));
    EXPECT_EQ(view::frame(root->view()).y(), -40);
    root->keyboardWillHideHandler(info);
    ASSERT_TRUE(runUntil([&] { return Animator::runningCount() == 0; }));
    EXPECT_EQ(view::frame(root->view()), QRect(0, 0, 375, 667));

    auto covered = makeScene("covered");
    EXPECT_EQ(covered->keyboardWillShowHandler(info, QRect(0, 400, 100, 71)), 0)
        << "only the active scene moves";
}

// Being covered does not end an observation; leaving the stack does. Both scenes hear the first
// post, and after the pop only the root hears the second, so its count reaches 2 while the other
// stays at 1.
TEST_F(FrameworkTest, ObserversLastWhileCoveredAndEndWhenTheSceneLeaves) {
    int rootHeard = 0, nextHeard = 0;
    root->addObserver("fw.test", [&](const QString&, const QVariantMap&) { ++rootHeard; });
    auto next = makeScene("next");
    changer->pushSceneWithStyle(next, Style::None);
    ASSERT_TRUE(waitIdle());
    next->addObserver("fw.test", [&](const QString&, const QVariantMap&) { ++nextHeard; });
    NotificationCenter::defaultCenter().post("fw.test");
    EXPECT_EQ(rootHeard, 1) << "a covered scene still observes";
    EXPECT_EQ(nextHeard, 1);
    changer->popScene();
    ASSERT_TRUE(waitIdle());
    NotificationCenter::defaultCenter().post("fw.test");
    EXPECT_EQ(rootHeard, 2);
    EXPECT_EQ(nextHeard, 1) << "a scene that left the stack no longer observes";
}

TEST_F(FrameworkTest, RotationSuspendsInputUntilItEndsAndTellsTheOrientationKeeper) {
    // The root changer forwards the size change to its scenes.
    PcOrientationManager& keeper = PcOrientationManager::instance();
    keeper.resetForTesting();
    Device::current().setSystemVersion(QString("12"));
    int rotations = 0;
    keeper.setCatchRotate([&] { ++rotations; });
    bool turned = false;
    // The turn needs its real duration here. Run instantly, it would leave no moment at which
    // doingRotate and the suspended input could be seen.
    Animator::setInstant(false);
    root->requestOrientation(InterfaceOrientation::LandscapeLeft, [&] {
        turned = true;
        EXPECT_FALSE(root->doingRotate());
    });
    EXPECT_EQ(keeper.supportedInterfaceOrientation(), 24u);
    ASSERT_TRUE(runUntil([&] { return root->doingRotate(); }));
    EXPECT_TRUE(Application::shared().isIgnoringInteractionEvents());
    EXPECT_FALSE(turned);
    // The completion runs after doingRotate has gone back to false, so code in it may ask for
    // another change. Window and scene have swapped their sides by then, from 375 by 667 to 667 by
    // 375.
    ASSERT_TRUE(runUntil([&] { return turned; }));
    EXPECT_EQ(rotations, 1);
    EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(window->size(), QSize(667, 375));
    EXPECT_EQ(root->view()->size(), QSize(667, 375)) << "the scene follows the window";
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());

    root->requestOrientation(InterfaceOrientation::Portrait);
    ASSERT_TRUE(runUntil([&] { return rotations == 2; }));
    EXPECT_EQ(window->size(), QSize(375, 667));
    // Keeper and device are shared by all tests, so the system version and the orientation are put
    // back here.
    keeper.resetForTesting();
    Device::current().setSystemVersion(std::nullopt);
    Device::current().setOrientation(InterfaceOrientation::Portrait);
}
