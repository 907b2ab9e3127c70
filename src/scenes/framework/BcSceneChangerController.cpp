/*
 * Carries out changes to a stack of scenes. A change passes its guards, suspends input through
 * beginChange, and hands the views to a transition object and Animator through runChange or, for
 * the dismissals, to Animator with the caller's own animation. The callback built by
 * changeCompletion then updates the stack, runs what the caller asked for and resumes input. Until
 * that callback runs, the active scene is the one the change started from, and isAnimating_ turns
 * away further changes. The free functions at the end find the changer in the application's window
 * and act on it.
 */
#include "scenes/framework/BcSceneChangerController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "scenes/framework/BsSceneBase.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/UIImageExtension.h"
#include "scenes/framework/UIKitExtension.h"
#include "scenes/framework/UIViewExtension.h"

#include <QPixmap>

namespace zorv {

BcSceneChangerController::BcSceneChangerController(ScenePtr firstScene, double defaultDuration)
    : ViewController(QStringLiteral("BcSceneChangerDummy")) {
    installToolkitExtensions();
    enable_ = true;
    defaultDuration_ = defaultDuration;
    // Inside a constructor virtual calls stay in this class, so an override of sceneForChange in a
    // subclass has no say about this first scene. Nobody can be connected to activeSceneChanged
    // yet either.
    setFirstScene(std::move(firstScene));
}

void BcSceneChangerController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewExtension::setLayoutWidthEqualSuperView(view(), true);
    UIViewExtension::setLayoutHeightEqualSuperView(view(), true);
}

unsigned BcSceneChangerController::supportedInterfaceOrientations() const {
    return PcOrientationManager::instance().supportedInterfaceOrientation();
}

// An index outside the stack answers null rather than failing; popScene and removeScene count on
// this when the stack is empty and they ask for index 0.
BcSceneChangerController::ScenePtr BcSceneChangerController::childAt(int index) const {
    const auto& children = childViewControllers();
    if (index < 0 || index >= int(children.size()))
        return nullptr;
    return children[std::size_t(index)];
}

// Call this only after every check that can refuse the change: the matching end comes from the
// callback of changeCompletion, so a return between the two would leave the application ignoring
// input and the changer refusing changes.
void BcSceneChangerController::beginChange() {
    Application::shared().beginIgnoringInteractionEvents();
    isAnimating_ = true;
}

// isAnimating_ is not touched here. It was cleared earlier in changeCompletion, and by now may be
// true again for a change that a completion has started.
void BcSceneChangerController::endChange() {
    Application::shared().endIgnoringInteractionEvents();
}

void BcSceneChangerController::afterChange(Completion fn) {
    if (isAnimating_ && fn)
        afterChange_.push_back(std::move(fn));
}

void BcSceneChangerController::runAfterChange() {
    // The flag is tested again before each entry because the previous one may have started a
    // change; the rest then stay queued for that change's end.
    while (!afterChange_.empty() && !isAnimating_) {
        // Taken off the queue before it runs, so that a change started inside it, and ending
        // there, cannot run the same entry a second time.
        const Completion fn = std::move(afterChange_.front());
        afterChange_.pop_front();
        fn();
    }
}

void BcSceneChangerController::setActive(const ScenePtr& scene) {
    // No signal goes out when the scene stays the same. An active scene that has already been
    // destroyed compares equal to null, so setting null after that is silent too.
    if (active_.lock() == scene)
        return;
    active_ = scene;
    emit activeSceneChanged(scene.get());
}

void BcSceneChangerController::sceneLeaves(ViewController* scene) {
    // A scene whose disappearance was begun earlier, by beginLeaving or runChange, is no longer
    // expected to count as shown and only needs the closing call below.
    if (scene->isShown())
        scene->beginAppearanceTransition(false, false);
    // Closes the disappearance, also one already under way.
    scene->endAppearanceTransition();
}

void BcSceneChangerController::beginLeaving(int index, bool animated) {
    // A negative index is treated as 0. Scenes not shown are passed over, so they get no second
    // announcement.
    for (int i = int(childViewControllers().size()) - 1; i >= std::max(0, index); --i)
        if (ScenePtr child = childAt(i); child && child->isShown())
            child->beginAppearanceTransition(false, animated);
}

BcSceneChangerController::ScenePtr BcSceneChangerController::sceneForChange(ScenePtr scene,
                                                                            ViewController*) {
    return scene;
}

double BcSceneChangerController::durationForScene(ViewController*, ViewController*, double) {
    return 0;
}

BcSceneChangerController::TransitionPtr
BcSceneChangerController::transitionForScene(TransitionPtr transition, ViewController*,
                                             ViewController*) {
    return transition;
}

void BcSceneChangerController::setFirstScene(ScenePtr scene) {
    ScenePtr s = sceneForChange(std::move(scene), nullptr);
    // A null answer from the hook leaves before anything is altered, so the present scenes stay as
    // they are.
    if (!s)
        return;
    view::setFrame(view(), view::frame(s->view()));
    // The old scenes go without animation and without suspending input; this is not a guarded
    // change and does not look at enable_ or isAnimating_.
    removeChildScenes(0);
    addChildViewController(s);
    s->didMoveToParentViewController(this);
    // The new scene follows the state of the changer: not shown, it is told nothing here; shown
    // but not yet visible, only the beginning is sent and the end is left open; visible, it gets
    // both, around the insertion of its view.
    if (isShown())
        s->beginAppearanceTransition(true, false);
    view::addSubview(view(), s->view());
    if (isVisible())
        s->endAppearanceTransition();
    setActive(s);
}

void BcSceneChangerController::layoutScene(ViewController* from, ViewController* to) {
    if (!from || !to)
        return;
    QRect f = view::frame(to->view());
    f.setSize(from->view()->size());
    view::setFrame(to->view(), f);
}

void BcSceneChangerController::removeChildScenes(int index) {
    removeChildScenesInRange(std::max(0, index), int(childViewControllers().size()) - 1);
}

void BcSceneChangerController::removeChildScenesInRange(int first, int last) {
    // Both ends are clamped to the stack, so an empty or reversed range does nothing. With five
    // children, removeChildScenes(2) gives the range 2 to 4 and removes 4, 3 and 2.
    last = std::min(last, int(childViewControllers().size()) - 1);
    // Going from the top down keeps the lower indexes valid while children are taken out. The
    // shared pointer in the loop keeps each scene alive until its last call, even when the stack
    // held the only other reference.
    for (int i = last; i >= std::max(0, first); --i) {
        ScenePtr child = childAt(i);
        if (!child)
            continue;
        sceneLeaves(child.get());
        view::removeFromSuperview(child->view());
        child->willMoveToParentViewController(nullptr);
        child->removeFromParentViewController();
    }
}

void BcSceneChangerController::runTransition(ViewController* from, const ScenePtr& to,
                                             const TransitionPtr& transition, bool reverse,
                                             double duration,
                                             std::function<void(bool)> completion) {
    // Here the direction decides who leaves: forwards, `from` stays covered in the stack; in
    // reverse, it goes. Only replaceScene needs the two apart and calls runChange itself.
    runChange(from, to, transition, reverse, reverse, duration, std::move(completion));
}

void BcSceneChangerController::runChange(ViewController* from, const ScenePtr& to,
                                         const TransitionPtr& transition, bool reverse,
                                         bool fromLeaves, double duration,
                                         std::function<void(bool)> completion) {
    // The incoming view gets its size before prepare sees it. In a forward change prepare also
    // runs before the view is inserted, so it can set a starting state but cannot rely on the view
    // having its new parent.
    layoutScene(from, to.get());
    // In reverse `to` is already a child with its view in place, so neither the child nor the view
    // is added again.
    if (!reverse)
        addChildViewController(to);
    to->didMoveToParentViewController(this);
    transition->prepare(from, to.get(), reverse);
    double d = transition->duration();
    // A duration of 0 from the transition means it has none of its own: with 0 there and 0.2
    // passed in, the change lasts 0.2 seconds.
    if (d == 0)
        d = duration;
    const quint64 options = transition->animationOptions(reverse);
    if (!reverse)
        view::addSubview(view(), to->view());

    // Tells the scenes whether to expect an animation; a zero duration or an Animator set to be
    // instant both count as none.
    const bool animated = d > 0 && !Animator::isInstant();
    // A scene covered by a push stays in place and one uncovered by a pop
    // never went away: only a scene that enters or leaves the stack is told.
    const bool shown = isShown();
    // These flags are fixed now and reused at the end, so that each appearance begun here is also
    // ended, even if the changer itself is shown or hidden during the animation.
    const bool fromDisappears = shown && from && fromLeaves;
    const bool toAppears = shown && !reverse;
    if (fromDisappears)
        from->beginAppearanceTransition(false, animated);
    if (toAppears)
        to->beginAppearanceTransition(true, animated);
    // The callbacks hold the scenes weakly, so a running animation does not keep a scene alive
    // that has been dropped meanwhile; whoever is gone is left out.
    auto fromRef = from ? from->weak_from_this() : std::weak_ptr<ViewController>();
    std::weak_ptr<ViewController> toRef = to;
    auto appearanceEnds = [fromRef, toRef, fromDisappears, toAppears] {
        if (auto f = fromRef.lock(); f && fromDisappears)
            f->endAppearanceTransition();
        if (auto t = toRef.lock(); t && toAppears)
            t->endAppearanceTransition();
    };

    // For a view transition the Animator works on the container and the block only inserts the
    // incoming view there; the transition's own animate is not called.
    if (transition->isViewTransition()) {
        ViewController* active = activeSceneViewController();
        QWidget* container = active ? view::superview(active->view()) : view();
        QPointer<QWidget> toView = to->view();
        Animator::transition(
            container, d, options,
            [container, toView] {
                if (container && toView)
                    view::addSubview(container, toView);
            },
            [transition, fromRef, appearanceEnds, completion = std::move(completion)](bool done) {
                transition->finish(fromRef.lock().get(), nullptr, std::nullopt);
                appearanceEnds();
                completion(done);
            });
        return;
    }
    // The active scene is still the one being left, since setActive is called only in the
    // bookkeeping at the end. In a push this is the scene that gets covered.
    ViewController* active = activeSceneViewController();
    auto activeRef = active ? active->weak_from_this() : std::weak_ptr<ViewController>();
    Animator::animate(
        d, 0, options,
        [transition, activeRef, toRef, reverse] {
            transition->animate(activeRef.lock().get(), toRef.lock().get(), reverse);
        },
        [transition, fromRef, toRef, reverse, appearanceEnds,
         completion = std::move(completion)](bool done) {
            // The transition tidies up first, then the appearances end, and only then does the
            // completion change the stack. The scenes are therefore still children when they hear
            // that they have appeared or disappeared.
            transition->finish(fromRef.lock().get(), toRef.lock().get(), reverse);
            appearanceEnds();
            completion(done);
        });
}

std::function<void(bool)> BcSceneChangerController::changeCompletion(
    std::function<void(BcSceneChangerController&)> bookkeeping, Completion completion) {
    return [self = weak_from_this(), bookkeeping = std::move(bookkeeping),
            completion = std::move(completion)](bool) {
        // The strong reference held from here on keeps the changer alive to the end of the
        // callback, even if the bookkeeping or a completion releases the last outside owner.
        auto me = std::static_pointer_cast<BcSceneChangerController>(self.lock());
        if (!me) {
            // The changer is gone; the suspension of input it began still ends.
            Application::shared().endIgnoringInteractionEvents();
            return;
        }
        // Cleared before the bookkeeping, so a listener to activeSceneChanged or the caller's
        // completion may already start the next change. That change suspends input itself before
        // endChange below ends this suspension.
        me->isAnimating_ = false;
        bookkeeping(*me);
        if (completion)
            completion();
        // Must follow the caller's completion: if that has started a change, runAfterChange finds
        // isAnimating_ set and leaves the queue for later.
        me->runAfterChange();
        me->endChange();
    };
}

void BcSceneChangerController::pushSceneWithTransition(ScenePtr scene, TransitionPtr transition,
                                                       Completion completion) {
    if (!enable_ || !scene || !transition)
        return;
    const auto& children = childViewControllers();
    // Only the top of the stack is compared, which catches a repeated request for the scene
    // already on screen.
    if (!children.empty() && children.back() == scene)
        return;
    ScenePtr current = activeShared();
    if (!sceneForChange(scene, current.get()) || isAnimating_)
        return;
    beginChange();
    // The hook chooses what is recorded for a later pop; the push itself runs with the transition
    // passed in.
    stackTransitions_.push_back(transitionForScene(transition, scene.get(), current.get()));
    std::weak_ptr<ViewController> incoming = scene;
    runTransition(current.get(), scene, transition, false, defaultDuration_,
                  changeCompletion(
                      [incoming](BcSceneChangerController& me) { me.setActive(incoming.lock()); },
                      completion));
}

void BcSceneChangerController::pushSceneWithStyle(ScenePtr scene,
                                                  BcSceneChangerTransitionStyle style,
                                                  Completion completion) {
    pushSceneWithTransition(std::move(scene), makeTransition(style), std::move(completion));
}

void BcSceneChangerController::pushScene(ScenePtr scene, TransitionPtr) {
    std::weak_ptr<ViewController> self = weak_from_this();
    // The scene below is removed in the completion because removeScene relies on the new scene
    // being active, and the bookkeeping has made it so just before. The transition argument is
    // ignored.
    pushSceneWithStyle(std::move(scene), BcSceneChangerTransitionStyle::SlideRightToLeft, [self] {
        if (auto me = std::static_pointer_cast<BcSceneChangerController>(self.lock()))
            me->removeScene();
    });
}

void BcSceneChangerController::popScene(TransitionPtr transition, Completion completion) {
    if (!enable_ || isAnimating_)
        return;
    const int count = int(childViewControllers().size());
    // With three scenes this is index 1. With one scene it is index 0, the active scene itself,
    // and with none it is null; both are refused below, so the root is never popped.
    ScenePtr target = childAt(std::max(0, count - 2));
    ScenePtr outgoing = activeShared();
    if (!target || target == outgoing)
        return;
    beginChange();
    TransitionPtr t = transition;
    // Without a transition from the caller the last recorded one is used, or None if nothing is
    // recorded. The recorded entry is taken off in either case, as it belongs to the scene now
    // leaving.
    if (!t)
        t = stackTransitions_.empty() ? makeTransition(BcSceneChangerTransitionStyle::None)
                                      : stackTransitions_.back();
    if (!stackTransitions_.empty())
        stackTransitions_.pop_back();
    std::weak_ptr<ViewController> leaving = outgoing, revealed = target;
    runTransition(outgoing.get(), target, t, true, defaultDuration_,
                  changeCompletion(
                      [=](BcSceneChangerController& me) {
                          // The outgoing scene remains a child until the animation is over; its
                          // disappearance was begun and ended by runChange, so no appearance call
                          // is made here.
                          if (auto out = leaving.lock()) {
                              view::removeFromSuperview(out->view());
                              out->willMoveToParentViewController(nullptr);
                              out->removeFromParentViewController();
                          }
                          me.setActive(revealed.lock());
                      },
                      completion));
}

void BcSceneChangerController::popSceneWithStyle(std::optional<BcSceneChangerTransitionStyle> style,
                                                 Completion completion) {
    // An empty style becomes a null transition, which makes popScene use the recorded one.
    popScene(style ? makeTransition(*style) : nullptr, std::move(completion));
}

void BcSceneChangerController::replaceScene(ScenePtr scene, TransitionPtr transition,
                                            Completion completion) {
    ScenePtr current = activeShared();
    if (!scene || !transition || scene == current)
        return;
    if (!sceneForChange(scene, current.get()) || isAnimating_)
        return;
    beginChange();
    // Everything above the root goes at once, before the animation, so the visible change runs
    // from the root to the new scene. From [A, B, C] replaced by D, the stack is [A], then [A, D]
    // while animating, and [D] at the end.
    removeChildScenes(1);
    ScenePtr root = childAt(0);
    // runChange takes the active scene as the one to animate away, and the former one may just
    // have been removed. Listeners can thus hear of the root first and of the new scene at the
    // end.
    setActive(root);
    std::weak_ptr<ViewController> oldRoot = root, incoming = scene;
    // Forwards, yet with `from` leaving: the old root is told that it disappears, which a push
    // would not do.
    runChange(root.get(), scene, transition, false, /*fromLeaves=*/true, defaultDuration_,
              changeCompletion(
                  [=](BcSceneChangerController& me) {
                      if (auto r = oldRoot.lock()) {
                          view::removeFromSuperview(r->view());
                          r->willMoveToParentViewController(nullptr);
                          r->removeFromParentViewController();
                      }
                      me.setActive(incoming.lock());
                  },
                  completion));
}

void BcSceneChangerController::replaceSceneWithStyle(ScenePtr scene,
                                                     BcSceneChangerTransitionStyle style,
                                                     Completion completion) {
    replaceScene(std::move(scene), makeTransition(style), std::move(completion));
}

// The animation block receives only the scenes above the root, bottom first. The duration is used
// as given: 0 means no animation, not the default duration. With only the root on the stack the
// call is refused and the completion does not run.
void BcSceneChangerController::dismissToRootScene(std::function<void(const SceneList&)> animations,
                                                  Completion completion, double duration) {
    if (!enable_ || isAnimating_)
        return;
    const auto& children = childViewControllers();
    if (children.size() < 2)
        return;
    beginChange();
    SceneList above;
    for (std::size_t i = 1; i < children.size(); ++i)
        above.push_back(children[i].get());
    // Only begins the disappearances; removeChildScenes in the bookkeeping ends them when the
    // scenes are taken out.
    beginLeaving(1, duration > 0);
    Animator::animate(
        duration, 0, 0,
        [animations, above] {
            if (animations)
                animations(above);
        },
        changeCompletion(
            [=](BcSceneChangerController& me) {
                me.removeChildScenes(1);
                me.setActive(me.childAt(0));
            },
            completion));
}

void BcSceneChangerController::dismissToRootSceneSlidingDown() {
    dismissToRootScene(
        [](const SceneList& scenes) {
            for (ViewController* scene : scenes) {
                QWidget* v = scene->view();
                QRect f = view::frame(v);
                // Moves each view down so that its top lies at its own height: a view 800 high
                // ends with its top at 800, just below an equally high container.
                f.moveTop(f.height());
                view::setFrame(v, f);
            }
        },
        nullptr, 0.2);
}

void BcSceneChangerController::dismissToRootSceneWithoutAnimation(Completion completion) {
    dismissToRootScene([](const SceneList&) {}, std::move(completion), 0);
}

void BcSceneChangerController::dismissToScene(const QMetaObject& sceneClass,
                                              std::function<void(const SceneList&)> animations,
                                              Completion completion, double duration) {
    if (!enable_ || isAnimating_)
        return;
    const auto [found, p] = findScene(sceneClass);
    if (p < 0)
        return;
    beginChange();
    // Unlike dismissToRootScene, the block gets the whole stack, including the scene returned to
    // and those below it, so it must pick for itself what to move.
    SceneList all;
    for (const auto& child : childViewControllers())
        all.push_back(child.get());
    beginLeaving(p + 1, duration > 0);
    const int keep = p;
    Animator::animate(
        duration, 0, 0,
        [animations, all] {
            if (animations)
                animations(all);
        },
        changeCompletion(
            [=](BcSceneChangerController& me) {
                // With four scenes and the class found at index 1, scenes 3 and 2 are removed and
                // scene 1, now last, becomes active. If the found scene is already on top nothing
                // is removed, but the completion still runs.
                me.removeChildScenes(keep + 1);
                me.setActive(me.childViewControllers().empty() ? nullptr
                                                               : me.childViewControllers().back());
            },
            completion));
}

QLabel* BcSceneChangerController::popToScene(const QMetaObject& sceneClass,
                                             BcSceneChangerTransitionStyle style, bool snapshot,
                                             Completion completion) {
    if (!enable_ || isAnimating_)
        return nullptr;
    const auto [foundRaw, p] = findScene(sceneClass);
    if (p < 0)
        return nullptr;
    ScenePtr found = childAt(p);
    ScenePtr current = activeShared();
    // The scene asked for is already on screen: there is nothing to return to.
    if (found == current)
        return nullptr;
    TransitionPtr t = makeTransition(style);
    beginChange();
    // The same choice runChange makes, needed here already because beginLeaving has to know
    // whether the change is animated.
    double d = t->duration();
    if (d == 0)
        d = defaultDuration_;
    QLabel* image = nullptr;
    if (snapshot && current) {
        // The picture must be taken before the loop below makes the current view transparent. Laid
        // over the scene returned to, it stands in for the view that is hidden.
        const QImage shot = UIImageExtension::imageFromView(current->view());
        image = new QLabel;
        image->setPixmap(QPixmap::fromImage(shot));
        image->setGeometry(QRect(QPoint(0, 0), shot.size()));
        view::addSubview(found->view(), image);
    }
    const int count = int(childViewControllers().size());
    // Hides the outgoing scene and those between it and the target, so none of them shows through
    // during the change. With four scenes and the target at index 1, these are 3 and 2.
    for (int i = count - 1; i > p; --i)
        view::setAlpha(childAt(i)->view(), 0);
    beginLeaving(p + 1, d > 0 && !Animator::isInstant());
    const int keep = p;
    runTransition(current.get(), found, t, true, d,
                  changeCompletion(
                      [=](BcSceneChangerController& me) {
                          me.removeChildScenes(keep + 1);
                          me.setActive(me.childViewControllers().empty()
                                           ? nullptr
                                           : me.childViewControllers().back());
                      },
                      completion));
    return image;
}

// Works at once, without animation or suspended input. The active scene remains the same, so
// activeSceneChanged is not sent.
void BcSceneChangerController::removeScene() {
    const int count = int(childViewControllers().size());
    const int p = std::max(0, count - 2);
    ScenePtr below = childAt(p);
    ScenePtr active = activeShared();
    // With one scene the one below would be the active scene itself.
    if (!below || below == active)
        return;
    if (below->parentViewController() && active) {
        ViewController* parent = below->parentViewController();
        // Taking the active scene out and adding it again puts it last among the children, and its
        // view is raised to match. With [A, B, C] and C active, C is re-added and B is then
        // removed, leaving [A, C].
        active->removeFromParentViewController();
        parent->addChildViewController(active);
        active->didMoveToParentViewController(parent);
        view::bringSubviewToFront(active->view());
    }
    sceneLeaves(below.get());
    view::removeFromSuperview(below->view());
    below->removeFromParentViewController();
    if (p < int(stackTransitions_.size()))
        stackTransitions_.erase(stackTransitions_.begin() + p);
}

std::pair<ViewController*, int> BcSceneChangerController::findScene(const QMetaObject& cls) const {
    const auto& children = childViewControllers();
    const int n = int(children.size());
    if (n < 2)
        return {nullptr, -1};
    // Comparing the meta-objects finds the exact class only; a scene of a derived class does not
    // match. The search starts at the top, so of two scenes of one class the upper one is found.
    for (int i = n - 1; i >= 0; --i)
        if (children[std::size_t(i)]->metaObject() == &cls)
            return {children[std::size_t(i)].get(), i};
    return {nullptr, -1};
}

void BcSceneChangerController::forEachScene(const std::function<void(BsSceneBase*)>& body) const {
    // A copy of the list, so `body` may push or remove scenes without disturbing the loop, and
    // every scene stays alive until the loop is over.
    const auto children = childViewControllers();
    for (const auto& child : children)
        if (auto* scene = qobject_cast<BsSceneBase*>(child.get()))
            body(scene);
}

ViewController* BcSceneChangerController::rootScene() const {
    const auto& children = childViewControllers();
    return children.empty() ? nullptr : children.front().get();
}

namespace {
// Looks at all direct children before descending, then searches the branches one after another in
// full. A changer deep under the first child is therefore found before a shallower one under the
// second. `vc` itself is not tested.
BcSceneChangerController* findChanger(ViewController* vc) {
    for (const auto& child : vc->childViewControllers())
        if (auto* changer = qobject_cast<BcSceneChangerController*>(child.get()))
            return changer;
    for (const auto& child : vc->childViewControllers())
        if (auto* changer = findChanger(child.get()))
            return changer;
    return nullptr;
}
} // namespace

BcSceneChangerController* rootSceneChanger() {
    Window* window = Application::shared().window();
    ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root) {
        zlog(LogArea::Scene) << "rootViewController is nill";
        return nullptr;
    }
    if (auto* changer = qobject_cast<BcSceneChangerController*>(root))
        return changer;
    // If no descendant is a changer the answer is null without a diagnostic, so callers must test
    // for it.
    return findChanger(root);
}

bool isNetworkOverlayShown() {
    BcSceneChangerController* changer = rootSceneChanger();
    ViewController* active = changer ? changer->activeSceneViewController() : nullptr;
    // The classes are matched by their name as text, subclasses included, which spares including
    // their headers; renaming one would make this false without a compile error. While an overlay
    // is still being pushed the answer is also false, since it becomes active only at the end of
    // the change.
    return active && (active->inherits("zorv::PsNetworkWaitingIndicator") ||
                      active->inherits("zorv::PsNetworkProgressBar"));
}

// Without a changer, or when it refuses the push because a change is running, the scene is let go
// and the caller is not told.
void pushSceneOnRootChanger(std::shared_ptr<ViewController> scene) {
    if (BcSceneChangerController* changer = rootSceneChanger())
        changer->pushSceneWithTransition(std::move(scene),
                                         std::make_shared<BcSceneChangerTransitionStyleNone>());
}

} // namespace zorv
