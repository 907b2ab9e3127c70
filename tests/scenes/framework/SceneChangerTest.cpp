#include "FrameworkFixture.h"

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>

using namespace zorv;
using namespace zorv::test;
using Style = BcSceneChangerTransitionStyle;

namespace {
std::vector<ViewController*> stack(const BcSceneChangerController& c) {
    std::vector<ViewController*> out;
    for (const auto& child : c.childViewControllers())
        out.push_back(child.get());
    return out;
}
} // namespace

TEST_F(FrameworkTest, TapPushesWithInputSuspendedUntilTheCompletionHasRun) {
    auto next = makeScene("next");
    int nextTaps = 0;
    next->continueAction = [&] {
        ++nextTaps;
    };
    int completions = 0;
    int levelInCompletion = -1;
    root->continueAction = [&] {
        changer->pushSceneWithStyle(next, Style::SlideRightToLeft, [&] {
            ++completions;
            levelInCompletion = Application::shared().ignoringLevel();
            EXPECT_FALSE(changer->isAnimating());
            EXPECT_EQ(changer->activeSceneViewController(), next.get());
        });
    };
    grabToPng(window.get(), "scene-root");
    tap(root->continueButton);

    EXPECT_TRUE(changer->isAnimating());
    EXPECT_EQ(Application::shared().ignoringLevel(), 1);
    EXPECT_EQ(changer->activeSceneViewController(), root.get()) << "names the outgoing scene";
    tap(next->continueButton);
    EXPECT_EQ(nextTaps, 0) << "input is suspended during the change";

    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(levelInCompletion, 1) << "the completion runs before input resumes";
    EXPECT_EQ(Application::shared().ignoringLevel(), 0);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), next.get()}));
    EXPECT_EQ(changer->stackTransitions().size(), 1u);
    tap(next->continueButton);
    EXPECT_EQ(nextTaps, 1);
    EXPECT_EQ(next->titleLabel->text(), "next");
    grabToPng(window.get(), "scene-pushed");
}

TEST_F(FrameworkTest, UncoveredSceneAppearsAgainAndRefillsItsTexts) {
    auto next = makeScene("next");
    changer->pushSceneWithStyle(next, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(log,
              (std::vector<std::string>{"root.willAppear", "root.didAppear", "root.willDisappear",
                                        "next.willAppear", "root.didDisappear", "next.didAppear"}));
    log.clear();
    const int before = root->setupCount;
    next->backAction = [&] {
        next->closeScene();
    };
    tap(next->backButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(log, (std::vector<std::string>{"next.willDisappear", "root.willAppear",
                                             "next.didDisappear", "root.didAppear"}));
    EXPECT_EQ(root->setupCount, before + 1);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get()}));
    EXPECT_EQ(next->view()->parentWidget(), nullptr) << "a popped scene's view leaves the changer";
}

TEST_F(FrameworkTest, RefusedRequestsChangeNothingAndNeverComplete) {
    auto b = makeScene("b");
    changer->pushSceneWithStyle(b, Style::None);
    ASSERT_TRUE(waitIdle());
    int completions = 0;
    auto count = [&] {
        ++completions;
    };

    changer->pushSceneWithStyle(b, Style::None, count); // already on top
    EXPECT_FALSE(changer->isAnimating());

    auto c = makeScene("c");
    changer->pushSceneWithStyle(c, Style::None);
    ASSERT_TRUE(changer->isAnimating());
    auto d = makeScene("d");
    changer->pushSceneWithStyle(d, Style::None, count);    // while changing
    changer->popScene(nullptr, count);                     // while changing
    changer->replaceSceneWithStyle(d, Style::None, count); // while changing
    changer->dismissToRootScene(nullptr, count, 0);        // while changing
    EXPECT_EQ(changer->popToScene(FwScene::staticMetaObject, Style::None, true, count), nullptr);
    EXPECT_EQ(Application::shared().ignoringLevel(), 1) << "refusals begin no suspension";
    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), b.get(), c.get()}));

    changer->setEnable(false);
    changer->popScene(nullptr, count);
    changer->pushSceneWithStyle(d, Style::None, count);
    changer->dismissToRootSceneWithoutAnimation(count);
    drainEvents();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(changer->childViewControllers().size(), 3u);
    changer->setEnable(true);

    auto lone = BcSceneChangerController::create(makeScene("lone"), 0.3);
    lone->popScene(nullptr, count); // one scene: nothing to pop
    lone->dismissToRootScene(nullptr, count, 0);
    drainEvents();
    EXPECT_FALSE(lone->isAnimating());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(lone->childViewControllers().size(), 1u);
}

TEST_F(FrameworkTest, ExplicitPopTransitionStillConsumesTheRecordedEntry) {
    auto b = makeScene("b"), c = makeScene("c");
    changer->pushSceneWithStyle(b, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    changer->pushSceneWithStyle(c, Style::Popup);
    ASSERT_TRUE(waitIdle());
    changer->popSceneWithStyle(Style::None);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(view::frame(c->view()).topLeft(), QPoint(0, 0)) << "None moves nothing";
    ASSERT_EQ(changer->stackTransitions().size(), 1u);
    changer->popSceneWithStyle(std::nullopt);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(view::frame(b->view()).x(), 375) << "the entry below (the slide) ran backwards";
    EXPECT_TRUE(changer->stackTransitions().empty());
}

TEST_F(FrameworkTest, PushSceneTakesThePlaceOfTheTopScene) {
    auto b = makeScene("b"), c = makeScene("c"), d = makeScene("d");
    changer->pushSceneWithStyle(b, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    changer->pushScene(c, makeTransition(Style::CurlUp));
    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), c.get()}));
    changer->pushScene(d, nullptr);
    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), d.get()}));
    EXPECT_EQ(changer->stackTransitions().size(), 1u);
    EXPECT_EQ(changer->activeSceneViewController(), d.get());
    EXPECT_EQ(view::subviews(changer->view()).last(), d->view()) << "the new scene is on top";
}

TEST_F(FrameworkTest, FindSceneMatchesTheExactClassFromTheTop) {
    EXPECT_EQ(changer->findScene(FwScene::staticMetaObject).second, -1)
        << "a changer with one child finds nothing";
    auto other = std::make_shared<FwOtherScene>("other", &log);
    auto plain = makeScene("plain");
    changer->pushSceneWithStyle(other, Style::None);
    ASSERT_TRUE(waitIdle());
    changer->pushSceneWithStyle(plain, Style::None);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(changer->findScene(FwScene::staticMetaObject),
              std::make_pair(static_cast<ViewController*>(plain.get()), 2));
    EXPECT_EQ(changer->findScene(FwOtherScene::staticMetaObject),
              std::make_pair(static_cast<ViewController*>(other.get()), 1));
    EXPECT_EQ(changer->findScene(BcSceneChangerController::staticMetaObject).second, -1);
    std::vector<BsSceneBase*> visited;
    changer->forEachScene([&](BsSceneBase* s) { visited.push_back(s); });
    EXPECT_EQ(visited, (std::vector<BsSceneBase*>{root.get(), other.get(), plain.get()}));
}

TEST_F(FrameworkTest, ReplaceLeavesOnlyTheNewSceneAndKeepsTheRecordedTransitions) {
    auto b = makeScene("b"), c = makeScene("c"), n = makeScene("new");
    changer->pushSceneWithStyle(b, Style::None);
    ASSERT_TRUE(waitIdle());
    changer->pushSceneWithStyle(c, Style::None);
    ASSERT_TRUE(waitIdle());
    bool done = false;
    changer->replaceSceneWithStyle(n, Style::CrossDissolve, [&] { done = true; });
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), n.get()}))
        << "the upper scenes leave at once";
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(done);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{n.get()}));
    EXPECT_EQ(changer->stackTransitions().size(), 2u);
    changer->replaceSceneWithStyle(n, Style::None, [&] { FAIL() << "replacing the active scene"; });
    EXPECT_FALSE(changer->isAnimating());
}

TEST_F(FrameworkTest, DismissalsAndReturnRemoveTheScenesAbove) {
    auto b = makeScene("b");
    auto o = std::make_shared<FwOtherScene>("o", &log);
    auto c = makeScene("c");
    for (auto s :
         {std::static_pointer_cast<ViewController>(b), std::static_pointer_cast<ViewController>(o),
          std::static_pointer_cast<ViewController>(c)}) {
        changer->pushSceneWithStyle(s, Style::SlideRightToLeft);
        ASSERT_TRUE(waitIdle());
    }
    bool done = false;
    changer->dismissToScene(
        QObject::staticMetaObject, nullptr, [&] { done = true; }, 0);
    EXPECT_FALSE(changer->isAnimating()) << "no child of that class";

    QLabel* shot = changer->popToScene(FwOtherScene::staticMetaObject, Style::SlideRightToLeft,
                                       true, [&] { done = true; });
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->parentWidget(), o->view());
    EXPECT_EQ(view::alpha(c->view()), 0.0) << "the scenes above vanish at once";
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(done);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), b.get(), o.get()}));
    EXPECT_EQ(changer->popToScene(FwOtherScene::staticMetaObject, Style::None, false), nullptr)
        << "returning to the scene on screen does nothing";
    EXPECT_FALSE(changer->isAnimating());

    done = false;
    std::vector<ViewController*> animated;
    changer->dismissToRootScene([&](const auto& scenes) { animated = scenes; },
                                [&] { done = true; }, 0.3);
    EXPECT_EQ(animated, (std::vector<ViewController*>{b.get(), o.get()}));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(done);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get()}));
    EXPECT_EQ(changer->activeSceneViewController(), root.get());
    EXPECT_EQ(changer->stackTransitions().size(), 3u) << "dismissals leave the entries";
}

TEST_F(FrameworkTest, ChangesLastTheChangersDuration) {
    Animator::setInstant(false);
    struct Row {
        const char* what;
        std::function<void(std::function<void()>)> run;
        int minimumMs;
    };
    auto next = makeScene("next");
    QElapsedTimer clock;
    bool done = false;
    clock.start();
    changer->pushSceneWithStyle(next, Style::SlideRightToLeft, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return next->view()->x() < 300 && next->view()->x() > 0; }));
    EXPECT_FALSE(done) << "mid-way the new scene is still sliding in";
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_GE(clock.elapsed(), 300);

    done = false;
    clock.restart();
    changer->dismissToRootSceneSlidingDown();
    ASSERT_TRUE(waitIdle());
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(view::frame(next->view()).y(), 667) << "slid down by its own height";

    auto again = makeScene("again");
    changer->pushSceneWithStyle(again, Style::FlipFromLeft);
    clock.restart();
    ASSERT_TRUE(waitIdle());
    EXPECT_GE(clock.elapsed(), 300) << "view transitions last as long";
    clock.restart();
    changer->dismissToRootSceneWithoutAnimation({});
    ASSERT_TRUE(waitIdle());
    EXPECT_LT(clock.elapsed(), 200);
}

TEST_F(FrameworkTest, ChangerGoneMidChangeStillResumesInput) {
    changer->pushSceneWithStyle(makeScene("b"), Style::SlideRightToLeft);
    ASSERT_EQ(Application::shared().ignoringLevel(), 1);
    window->setRootViewController(nullptr);
    changer.reset();
    drainEvents();
    EXPECT_EQ(Application::shared().ignoringLevel(), 0);
}

TEST_F(FrameworkTest, RootChangerIsFoundInTheWindowOrAmongItsDescendants) {
    EXPECT_EQ(rootSceneChanger(), changer.get());
    EXPECT_FALSE(isNetworkOverlayShown()) << "the active scene is no overlay";

    auto host = std::make_shared<ViewController>();
    auto middle = std::make_shared<ViewController>();
    host->addChildViewController(middle);
    middle->addChildViewController(changer);
    window->setRootViewController(host);
    EXPECT_EQ(rootSceneChanger(), changer.get());
    middle->addChildViewController(nullptr);
    changer->removeFromParentViewController();
    EXPECT_EQ(rootSceneChanger(), nullptr);

    auto pushed = makeScene("pushed");
    pushSceneOnRootChanger(pushed); // no root changer: nothing happens
    EXPECT_EQ(pushed->parentViewController(), nullptr);

    Application::shared().setWindow(nullptr);
    EXPECT_EQ(rootSceneChanger(), nullptr);
    EXPECT_FALSE(isNetworkOverlayShown());
    Application::shared().setWindow(window.get());
    window->setRootViewController(changer);
    pushSceneOnRootChanger(pushed);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(changer->activeSceneViewController(), pushed.get());
}
