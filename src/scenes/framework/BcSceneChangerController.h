#pragma once

#include "platform/ui/ViewController.h"
#include "scenes/framework/BcSceneChangerTrandition.h"

#include <QLabel>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zorv {

class BsSceneBase;

// The container every screen of the library is shown in: its child view
// controllers are a stack of scenes (first = root scene, last = the scene on
// screen) and it changes between them with an animated transition.
//
// While a change runs the changer refuses every other change (silently; a
// refused request never calls its completion) and the whole application
// ignores input: one begin before and one end after each change. A change
// completes in this order: isAnimating cleared, the stack bookkeeping, the
// caller's completion, input resumed, so a completion may start the next
// change at once without a gap in the suspension.
//
// Appearance: a scene appears when it enters the stack and disappears when it
// leaves it. Covering a scene by a push, or uncovering it by a pop, sends it
// nothing: its view stays in place under the scene above, and a scene that
// holds a running reader transaction must not lose it to an overlay. A scene
// that must react to being covered listens to activeSceneChanged.
class BcSceneChangerController : public ViewController {
    Q_OBJECT
public:
    using ScenePtr = std::shared_ptr<ViewController>;
    using TransitionPtr = std::shared_ptr<BcSceneChangerTrandition>;
    using Completion = std::function<void()>;
    using SceneList = std::vector<ViewController*>;

    // The changer with `firstScene` as its only scene; every change whose
    // transition has no duration of its own lasts `defaultDuration` seconds.
    BcSceneChangerController(ScenePtr firstScene, double defaultDuration);
    static std::shared_ptr<BcSceneChangerController> create(ScenePtr firstScene,
                                                            double defaultDuration) {
        return std::make_shared<BcSceneChangerController>(std::move(firstScene), defaultDuration);
    }

    ViewController* activeSceneViewController() const { return active_.lock().get(); }
    bool isAnimating() const { return isAnimating_; }
    bool enable() const { return enable_; }
    void setEnable(bool enable) { enable_ = enable; }
    const std::vector<TransitionPtr>& stackTransitions() const { return stackTransitions_; }
    double defaultDuration() const { return defaultDuration_; }
    void setDefaultDuration(double seconds) { defaultDuration_ = seconds; }

    // Runs `fn` as the change running now ends, after its caller's
    // completion and before input resumes: nobody taps the scene the change
    // brought up before `fn` has acted on it. When the completion (or an
    // earlier `fn`) starts another change, `fn` waits for that one's end.
    // Asked for while no change runs, `fn` never runs: the caller acts at
    // once then. Dropped with the changer.
    void afterChange(Completion fn);

    void setFirstScene(ScenePtr scene);
    // Hooks: the scene to show when `scene` is requested (null cancels), a
    // duration nobody consults, the transition to record for a push.
    virtual ScenePtr sceneForChange(ScenePtr scene, ViewController* current);
    virtual double durationForScene(ViewController* scene, ViewController* from, double duration);
    virtual TransitionPtr transitionForScene(TransitionPtr transition, ViewController* scene,
                                             ViewController* current);

    // `to` takes the size of `from`'s view and keeps its own origin.
    void layoutScene(ViewController* from, ViewController* to);
    // Removes every child at `index` or above, from the top down.
    void removeChildScenes(int index);
    void removeChildScenesInRange(int first, int last);
    void runTransition(ViewController* from, const ScenePtr& to, const TransitionPtr& transition,
                       bool reverse, double duration, std::function<void(bool)> completion);

    void replaceScene(ScenePtr scene, TransitionPtr transition, Completion completion = {});
    void replaceSceneWithStyle(ScenePtr scene, BcSceneChangerTransitionStyle style,
                               Completion completion = {});
    // Pushes with SlideRightToLeft whatever `transition` is, then takes the
    // new scene into the place of the previous top scene.
    void pushScene(ScenePtr scene, TransitionPtr transition);
    void pushSceneWithTransition(ScenePtr scene, TransitionPtr transition,
                                 Completion completion = {});
    void pushSceneWithStyle(ScenePtr scene, BcSceneChangerTransitionStyle style,
                            Completion completion = {});
    // Without a transition the recorded transition of the last push runs backwards.
    void popScene(TransitionPtr transition = nullptr, Completion completion = {});
    void popSceneWithStyle(std::optional<BcSceneChangerTransitionStyle> style,
                           Completion completion = {});
    void dismissToRootScene(std::function<void(const SceneList&)> animations, Completion completion,
                            double duration);
    void dismissToRootSceneSlidingDown();
    void dismissToRootSceneWithoutAnimation(Completion completion);
    void dismissToScene(const QMetaObject& sceneClass,
                        std::function<void(const SceneList&)> animations, Completion completion,
                        double duration);
    // Returns to the topmost scene of the class with the style run backwards;
    // with `snapshot`, an image of the screen as it was lies over that scene
    // (the answer; the caller takes it away).
    QLabel* popToScene(const QMetaObject& sceneClass, BcSceneChangerTransitionStyle style,
                       bool snapshot, Completion completion = {});
    // Removes the scene below the active one with its recorded transition.
    void removeScene();
    // The topmost child whose class is exactly `sceneClass`, with its position;
    // (null, -1) when none, and always with fewer than two children.
    std::pair<ViewController*, int> findScene(const QMetaObject& sceneClass) const;
    void forEachScene(const std::function<void(BsSceneBase*)>& body) const;
    ViewController* rootScene() const;

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;

signals:
    // The active scene is now `active` (null when the stack is empty); sent
    // at the end of a change, before the caller's completion.
    void activeSceneChanged(zorv::ViewController* active);

private:
    ScenePtr childAt(int index) const;
    ScenePtr activeShared() const { return active_.lock(); }
    void setActive(const ScenePtr& scene);
    // runTransition, with `from` leaving the stack (and so disappearing) or
    // staying under `to`; a reverse change never makes `to` appear again.
    void runChange(ViewController* from, const ScenePtr& to, const TransitionPtr& transition,
                   bool reverse, bool fromLeaves, double duration,
                   std::function<void(bool)> completion);
    void beginChange();
    void endChange();
    // Runs what waits for the change's end, until one of them starts a change.
    void runAfterChange();
    // Takes a scene that leaves the screen through its disappearance.
    void sceneLeaves(ViewController* scene);
    // Starts the disappearance of every child at `index` or above, from the
    // top down; sceneLeaves ends it when they go.
    void beginLeaving(int index, bool animated);
    // The end of every change: isAnimating cleared, `bookkeeping`, the
    // caller's completion, input resumed.
    std::function<void(bool)>
    changeCompletion(std::function<void(BcSceneChangerController&)> bookkeeping,
                     Completion completion);

    std::weak_ptr<ViewController> active_;
    bool isAnimating_ = false;
    bool enable_ = true;
    std::vector<TransitionPtr> stackTransitions_;
    double defaultDuration_ = 0.2;
    std::deque<Completion> afterChange_;
};

// The changer installed in the host's window: its root view controller, or
// the first changer among that controller's descendants; null (with a
// diagnostic) when the window has no root.
BcSceneChangerController* rootSceneChanger();
// True when the root changer's active scene is a network-wait overlay.
bool isNetworkOverlayShown();
// Pushes `scene` onto the root changer with the None transition.
void pushSceneOnRootChanger(std::shared_ptr<ViewController> scene);

} // namespace zorv
