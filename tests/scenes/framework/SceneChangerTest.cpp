/*
 * Pins down the scene changer, which keeps a stack of scenes and runs one change at a time. A
 * change suspends input when it starts, and input resumes only after the completion and whatever
 * waits for the change's end have run. A request that comes during a change, or that has nothing
 * to do, is refused silently: the stack stays and its completion does not run. Pushes record their
 * transition, a pop takes the latest one off again, and replacing or dismissing leaves the record
 * alone. Tests therefore ask for a change, call waitIdle, and add drainEvents where later
 * callbacks could still alter the outcome.
 */
#include "FrameworkFixture.h"

#include "platform/ui/Animator.h"
#include "platform/ui/View.h"
#include "support/SceneGrab.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <map>

using namespace zorv;
using namespace zorv::test;
using Style = BcSceneChangerTransitionStyle;

namespace {
// Gives the children as bare pointers, the root first, so one comparison checks both which scenes
// are on the stack and their order.
std::vector<ViewController*> stack(const BcSceneChangerController& c) {
    std::vector<ViewController*> out;
    for (const auto& child : c.childViewControllers())
        out.push_back(child.get());
    return out;
}
} // namespace

// Follows one push from the tap to the end. The suspension is a counter: 1 while the change runs,
// still 1 inside the completion, and 0 afterwards. The active scene switches from root to next
// before the completion, which may therefore rely on it.
TEST_F(FrameworkTest, TapPushesWithInputSuspendedUntilTheCompletionHasRun) {
    auto next = makeScene("next");
    int nextTaps = 0;
    next->continueAction = [&] {
        ++nextTaps;
    };
    int completions = 0;
    // Starts at -1, a level that input never has, so a completion that did not run cannot pass the
    // check for 1.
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
    // This tap is expected to be turned away, so tryTap is used, which reports the refusal. The
    // same button works after the change, so the suspension was the cause.
    EXPECT_FALSE(test::tryTap(next->continueButton));
    EXPECT_EQ(nextTaps, 0) << "input is suspended during the change";

    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(levelInCompletion, 1) << "the completion runs before input resumes";
    EXPECT_EQ(Application::shared().ignoringLevel(), 0);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), next.get()}));
    // The root was not pushed and has no entry, so two scenes go with one recorded transition.
    EXPECT_EQ(changer->stackTransitions().size(), 1u);
    tap(next->continueButton);
    EXPECT_EQ(nextTaps, 1);
    EXPECT_EQ(next->titleLabel->text(), "next");
    grabToPng(window.get(), "scene-pushed");
}

// What waits for a change's end runs after the caller's completion and
// before input resumes, so a scene the change brought up takes no tap before
// it has acted; one that starts a change hands the rest on to that change's
// end. Asked for with no change running, nothing runs.
TEST_F(FrameworkTest, WhatWaitsForAChangesEndRunsBeforeInputResumes) {
    auto next = makeScene("next");
    std::vector<std::string> order;
    int levelInFirst = -1, levelInSecond = -1;
    // No change is running yet, so this is dropped and not kept for the next one. "idle" must be
    // missing from the order below.
    changer->afterChange([&] { order.push_back("idle"); });
    changer->pushSceneWithStyle(next, Style::SlideRightToLeft,
                                [&] { order.push_back("completion"); });
    ASSERT_TRUE(changer->isAnimating());
    changer->afterChange([&] {
        order.push_back("first");
        levelInFirst = Application::shared().ignoringLevel();
        EXPECT_EQ(changer->activeSceneViewController(), next.get());
        // Starts a new change from inside the end of the last one. What still waits, here
        // "second", must move on to the end of this pop, so it finds the root active. Input must
        // not resume in the gap, or a tap could reach a scene that is about to leave.
        changer->popScene();
    });
    changer->afterChange([&] {
        order.push_back("second");
        levelInSecond = Application::shared().ignoringLevel();
        EXPECT_EQ(changer->activeSceneViewController(), root.get()) << "after the pop it began";
    });
    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"completion", "first", "second"}));
    EXPECT_EQ(levelInFirst, 1) << "input resumed before the change's end was acted on";
    EXPECT_EQ(levelInSecond, 1);
    EXPECT_EQ(Application::shared().ignoringLevel(), 0);
    EXPECT_EQ(stack(*changer), std::vector<ViewController*>{root.get()});
}

// A table of changes with the exact calls each must cause. Covering a scene is not a disappearance
// and uncovering it is not an appearance: only entering or leaving the stack counts. Scenes rely
// on this when they begin and end their work in those calls.
TEST_F(FrameworkTest, ScenesAppearWhenTheyEnterTheStackAndDisappearWhenTheyLeave) {
    using Scenes = std::map<std::string, std::shared_ptr<FwScene>>;
    using Calls = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<std::string> stacked; // pushed over "root" first; "o" is an FwOtherScene
        std::function<void(BcSceneChangerController&, Scenes&)> change;
        Calls calls;
        Calls activeChanges;
    };
    // Keeps the new scene in the map, so it outlives its stay on the stack and can still be asked
    // about its state at the end of the case.
    auto fresh = [this](Scenes& s, const char* name) {
        return s[name] = makeScene(name);
    };
    // The order inside the calls is part of the rule. In the replace case c and b are gone
    // completely before root starts to leave, since the upper scenes go at once and only root
    // takes part in the transition with n. Root is on top for that moment, so the active scene is
    // reported twice, first root and then n.
    const std::vector<Case> cases{
        {"push covers without a disappearance",
         {},
         [&](auto& c, auto& s) { c.pushSceneWithStyle(fresh(s, "n"), Style::SlideRightToLeft); },
         {"n.willAppear", "n.didAppear"},
         {"n"}},
        {"push onto a covered scene",
         {"b"},
         [&](auto& c, auto& s) { c.pushSceneWithStyle(fresh(s, "n"), Style::None); },
         {"n.willAppear", "n.didAppear"},
         {"n"}},
        {"pop uncovers without a new appearance",
         {"b"},
         [](auto&, auto& s) { s["b"]->closeScene(); },
         {"b.willDisappear", "b.didDisappear"},
         {"root"}},
        {"pop with a view transition",
         {"b"},
         [](auto& c, auto&) { c.popSceneWithStyle(Style::FlipFromLeft); },
         {"b.willDisappear", "b.didDisappear"},
         {"root"}},
        {"pushScene takes the top scene's place",
         {"b"},
         [&](auto& c, auto& s) { c.pushScene(fresh(s, "n"), nullptr); },
         {"n.willAppear", "n.didAppear", "b.willDisappear", "b.didDisappear"},
         {"n"}},
        {"replace: every old scene leaves",
         {"b", "c"},
         [&](auto& c, auto& s) { c.replaceSceneWithStyle(fresh(s, "n"), Style::CrossDissolve); },
         {"c.willDisappear", "c.didDisappear", "b.willDisappear", "b.didDisappear",
          "root.willDisappear", "n.willAppear", "root.didDisappear", "n.didAppear"},
         {"root", "n"}},
        {"dismiss to the root",
         {"b", "c"},
         [](auto& c, auto&) { c.dismissToRootScene(nullptr, {}, 0.3); },
         {"c.willDisappear", "b.willDisappear", "c.didDisappear", "b.didDisappear"},
         {"root"}},
        {"dismiss to a scene",
         {"o", "b"},
         [](auto& c, auto&) { c.dismissToScene(FwOtherScene::staticMetaObject, nullptr, {}, 0); },
         {"b.willDisappear", "b.didDisappear"},
         {"o"}},
        {"return to a scene",
         {"o", "b", "c"},
         [](auto& c, auto&) {
             c.popToScene(FwOtherScene::staticMetaObject, Style::SlideRightToLeft, false);
         },
         {"c.willDisappear", "b.willDisappear", "c.didDisappear", "b.didDisappear"},
         {"o"}},
        // The screen goes away as a whole: covered scenes go with it.
        {"the changer leaves the window",
         {"b"},
         [this](auto&, auto&) {
             // Swaps the window's root controller and leaves the changer's own stack as it is.
             // That is why both scenes disappear and yet no change of the active scene is
             // reported.
             window->setRootViewController(std::make_shared<ViewController>());
         },
         {"root.willDisappear", "b.willDisappear", "root.didDisappear", "b.didDisappear"},
         {}},
    };
    for (const Case& k : cases) {
        // Each case gets a changer and a root of its own in the fixture's window, so scenes and
        // recorded transitions from the case before cannot leak in.
        Scenes scenes{{"root", makeScene("root")}};
        changer = BcSceneChangerController::create(scenes["root"], 0.3);
        window->setRootViewController(changer);
        for (const std::string& name : k.stacked) {
            auto scene = name == "o" ? std::make_shared<FwOtherScene>(name, &log) : makeScene(name);
            scenes[name] = scene;
            changer->pushSceneWithStyle(scene, Style::SlideRightToLeft);
            ASSERT_TRUE(waitIdle()) << k.name;
        }
        // Cleared only after the stacking pushes, and the signal is connected after them too, so
        // both records hold just what the change itself causes.
        log.clear();
        Calls activeChanges;
        QObject::connect(changer.get(), &BcSceneChangerController::activeSceneChanged,
                         [&](ViewController* active) {
                             auto* scene = qobject_cast<FwScene*>(active);
                             activeChanges.push_back(scene ? scene->name() : "?");
                         });
        k.change(*changer, scenes);
        ASSERT_TRUE(waitIdle()) << k.name;
        drainEvents();
        EXPECT_EQ(log, k.calls) << k.name;
        EXPECT_EQ(activeChanges, k.activeChanges) << k.name;
        // Looks at all scenes of the case, those that have left included. A covered scene still
        // counts as visible while it is on the stack, so at most one scene is active but several
        // can be visible.
        for (const auto& [name, scene] : scenes) {
            const bool onStack = scene->parentViewController() == changer.get();
            EXPECT_EQ(scene->isActiveScene(), changer->activeSceneViewController() == scene.get())
                << k.name << ": " << name;
            EXPECT_EQ(scene->isVisible(), onStack && window->rootViewController() == changer.get())
                << k.name << ": " << name << " appears exactly while it is on the stack";
        }
    }
}

// One counter serves as the completion of all the refused requests, so a single completion from
// any of them would show. A caller must not expect its completion after a refusal.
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
    // The push of c is under way from here until waitIdle, even with style None, so the five
    // requests that follow all meet a running change.
    ASSERT_TRUE(changer->isAnimating());
    auto d = makeScene("d");
    changer->pushSceneWithStyle(d, Style::None, count);    // while changing
    changer->popScene(nullptr, count);                     // while changing
    changer->replaceSceneWithStyle(d, Style::None, count); // while changing
    changer->dismissToRootScene(nullptr, count, 0);        // while changing
    EXPECT_EQ(changer->popToScene(FwScene::staticMetaObject, Style::None, true, count), nullptr);
    // If a refused request raised the level and did not lower it again, input would stay blocked
    // after c has arrived.
    EXPECT_EQ(Application::shared().ignoringLevel(), 1) << "refusals begin no suspension";
    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), b.get(), c.get()}));

    // A disabled changer refuses even when idle. The three scenes stay, and the counter is still
    // 0.
    changer->setEnable(false);
    changer->popScene(nullptr, count);
    changer->pushSceneWithStyle(d, Style::None, count);
    changer->dismissToRootSceneWithoutAnimation(count);
    drainEvents();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(changer->childViewControllers().size(), 3u);
    changer->setEnable(true);

    // With the root alone there is nothing above it to remove, so both requests end without a
    // change and without a completion.
    auto lone = BcSceneChangerController::create(makeScene("lone"), 0.3);
    lone->popScene(nullptr, count); // one scene: nothing to pop
    lone->dismissToRootScene(nullptr, count, 0);
    drainEvents();
    EXPECT_FALSE(lone->isAnimating());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(lone->childViewControllers().size(), 1u);
}

// Two closes and a pop arrive for one scene. If the later ones were queued or carried out, b would
// be popped as well. The stack, the close count of 1 and the one remaining record each show that
// only the first took effect.
TEST_F(FrameworkTest, ASecondPopDuringTheAnimationIsRefused) {
    auto b = makeScene("b"), c = makeScene("c");
    changer->pushSceneWithStyle(b, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // Kept so the surviving record can be compared by identity. The count alone could not tell b's
    // entry from c's.
    const auto bPush = changer->stackTransitions().back();
    changer->pushSceneWithStyle(c, Style::Popup);
    ASSERT_TRUE(waitIdle());
    int closed = 0, completions = 0;
    c->registerCloseHandler([&](QObject*) { ++closed; });
    c->closeScene();
    ASSERT_TRUE(changer->isAnimating());
    c->closeScene(); // a code-driven close that asks twice
    changer->popScene(nullptr, [&] { ++completions; });
    EXPECT_EQ(Application::shared().ignoringLevel(), 1);
    ASSERT_TRUE(waitIdle());
    drainEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), b.get()}));
    EXPECT_EQ(changer->activeSceneViewController(), b.get());
    ASSERT_EQ(changer->stackTransitions().size(), 1u);
    EXPECT_EQ(changer->stackTransitions().front(), bPush) << "b's push is still recorded";
    EXPECT_EQ(Application::shared().ignoringLevel(), 0);
}

TEST_F(FrameworkTest, ExplicitPopTransitionStillConsumesTheRecordedEntry) {
    auto b = makeScene("b"), c = makeScene("c");
    changer->pushSceneWithStyle(b, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    changer->pushSceneWithStyle(c, Style::Popup);
    ASSERT_TRUE(waitIdle());
    // The given style decides how c leaves, but c's own Popup entry must still come off the
    // record. If it stayed, the next pop would take Popup for b, which came in by a slide.
    changer->popSceneWithStyle(Style::None);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(view::frame(c->view()).topLeft(), QPoint(0, 0)) << "None moves nothing";
    ASSERT_EQ(changer->stackTransitions().size(), 1u);
    // Without a style the recorded entry is played backwards. b had slid in from the right, so it
    // ends at x 375, one window width out.
    changer->popSceneWithStyle(std::nullopt);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(view::frame(b->view()).x(), 375) << "the entry below (the slide) ran backwards";
    EXPECT_TRUE(changer->stackTransitions().empty());
}

// Unlike pushSceneWithStyle, pushScene does not deepen the stack: b gives way to c, and c to d,
// with the root below throughout. The record stays at one entry, in step with the one scene above
// the root.
TEST_F(FrameworkTest, PushSceneTakesThePlaceOfTheTopScene) {
    auto b = makeScene("b"), c = makeScene("c"), d = makeScene("d");
    changer->pushSceneWithStyle(b, Style::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    changer->pushScene(c, makeTransition(Style::CurlUp));
    ASSERT_TRUE(waitIdle());
    // The replaced scene leaves only after the new one has appeared, so queued work is run before
    // the stack is read.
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

// The result is a scene and its index, with -1 for not found. FwOtherScene is also an FwScene, so
// a search that accepted subclasses would mix the two up. Index 2 for FwScene, although the root
// at 0 has that class too, shows that the search starts at the top.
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
    // The walk over the scenes goes the other way, from the root up to the top.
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
    // Read before the wait on purpose. b and c are already gone, while the root stays until the
    // transition has ended: root, b, c becomes root, new and finally new alone.
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), n.get()}))
        << "the upper scenes leave at once";
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(done);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{n.get()}));
    // The two pushes stay recorded although one scene is left, so the size of the record does not
    // give the depth of the stack after a replace.
    EXPECT_EQ(changer->stackTransitions().size(), 2u);
    // The scene is already the active one, so the request is refused and the completion, which
    // would fail the test, must not run.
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
    // The class is matched exactly. The scenes all derive from QObject, but none is a plain
    // QObject, so no target is found and no change starts.
    changer->dismissToScene(
        QObject::staticMetaObject, nullptr, [&] { done = true; }, 0);
    EXPECT_FALSE(changer->isAnimating()) << "no child of that class";

    // Asking for an image with true gives back a label that sits on the view of the scene returned
    // to. With false, or with no change at all, the result is nullptr, so a caller has to check
    // it.
    QLabel* shot = changer->popToScene(FwOtherScene::staticMetaObject, Style::SlideRightToLeft,
                                       true, [&] { done = true; });
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->parentWidget(), o->view());
    // Checked before the wait: c is hidden from the start, so that only the scene returned to and
    // its image take part in the slide.
    EXPECT_EQ(view::alpha(c->view()), 0.0) << "the scenes above vanish at once";
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(done);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get(), b.get(), o.get()}));
    // The scene returned to, and the image laid on it, are what the screen shows.
    EXPECT_EQ(view::alpha(o->view()), 1.0);
    EXPECT_TRUE(o->view()->isVisible());
    EXPECT_EQ(view::frame(o->view()).topLeft(), QPoint(0, 0));
    EXPECT_EQ(view::alpha(shot), 1.0);
    EXPECT_TRUE(shot->isVisible());
    EXPECT_EQ(view::subviews(changer->view()).last(), o->view());
    EXPECT_EQ(changer->popToScene(FwOtherScene::staticMetaObject, Style::None, false), nullptr)
        << "returning to the scene on screen does nothing";
    EXPECT_FALSE(changer->isAnimating());

    done = false;
    std::vector<ViewController*> animated;
    // The first callback receives the scenes about to go, from the bottom up and without the root,
    // and it runs during the call itself, so the list can be checked straight away.
    changer->dismissToRootScene([&](const auto& scenes) { animated = scenes; },
                                [&] { done = true; }, 0.3);
    EXPECT_EQ(animated, (std::vector<ViewController*>{b.get(), o.get()}));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(done);
    EXPECT_EQ(stack(*changer), (std::vector<ViewController*>{root.get()}));
    EXPECT_EQ(changer->activeSceneViewController(), root.get());
    // Three pushes were made, and neither the return nor the dismissal took an entry off.
    EXPECT_EQ(changer->stackTransitions().size(), 3u) << "dismissals leave the entries";
}

TEST_F(FrameworkTest, ChangesLastTheChangersDuration) {
    // The other tests need not wait for animations, but here the duration is the subject, so they
    // run in real time.
    Animator::setInstant(false);
    struct Row {
        const char* what;
        std::function<void(std::function<void()>)> run;
        int minimumMs;
    };
    auto next = makeScene("next");
    QElapsedTimer clock;
    bool done = false;
    // Started before the push, so the measured time covers the whole change and can only come out
    // longer than the animation, not shorter.
    clock.start();
    changer->pushSceneWithStyle(next, Style::SlideRightToLeft, [&] { done = true; });
    // Catches the slide between its ends: the view comes from x 375 and stops at 0, so a place
    // between 0 and 300 is seen only while it moves.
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
    // An upper limit this time: the change without animation must be over sooner than the shortest
    // of the animated ones above may be.
    EXPECT_LT(clock.elapsed(), 200);
}

// A changer destroyed in the middle of a change never reaches the end that would resume input. Its
// destruction has to give the suspension back, or the whole application would stay deaf to taps.
TEST_F(FrameworkTest, ChangerGoneMidChangeStillResumesInput) {
    changer->pushSceneWithStyle(makeScene("b"), Style::SlideRightToLeft);
    ASSERT_EQ(Application::shared().ignoringLevel(), 1);
    // Window and fixture both hold the changer, so both must let go before it is destroyed.
    window->setRootViewController(nullptr);
    changer.reset();
    drainEvents();
    EXPECT_EQ(Application::shared().ignoringLevel(), 0);
}

// The lookup starts at the window's root controller and goes down through child controllers. It
// must cope with no changer and with no window at all, and the helpers built on it then do
// nothing.
TEST_F(FrameworkTest, RootChangerIsFoundInTheWindowOrAmongItsDescendants) {
    EXPECT_EQ(rootSceneChanger(), changer.get());
    EXPECT_FALSE(isNetworkOverlayShown()) << "the active scene is no overlay";

    auto host = std::make_shared<ViewController>();
    auto middle = std::make_shared<ViewController>();
    // The changer sits two levels down, so looking only at the direct children of the root
    // controller would miss it.
    host->addChildViewController(middle);
    middle->addChildViewController(changer);
    window->setRootViewController(host);
    EXPECT_EQ(rootSceneChanger(), changer.get());
    // Adding no controller must be harmless. After the removal below the changer still exists but
    // is no longer reachable from the window, so the lookup gives nullptr.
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
    // With the changer back as the window's root, the same scene that could not be pushed before
    // now arrives on top.
    window->setRootViewController(changer);
    pushSceneOnRootChanger(pushed);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(changer->activeSceneViewController(), pushed.get());
}
