/*
 * Runs the life of a view controller: it loads the view lazily, passes appearance calls down the
 * tree of children, and presents and dismisses other controllers over the window. Ownership points
 * downwards through shared pointers (children_, presented_, leaving_), while parent_ and
 * presenting_ are raw back pointers that must be cleared whenever the owning side lets go. Each
 * appearance change is a begin call followed by an end call, with a fade between them when a
 * presentation is animated. Callbacks may drop the last reference to a controller, so the methods
 * that call out hold one themselves.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QEvent>
#include <QResizeEvent>

namespace zorv {

namespace {
// Root views of controllers follow their superview's size changes, as a
// layout file's root view does with flexible width and height.
constexpr const char* kControllerView = "zorvControllerView";
} // namespace

// findChild searches only below the root, so the root's own name is compared first. A null root
// finds nothing, and each bind on it is then recorded as missing.
QObject* OutletBinder::find(const QString& name) const {
    if (!root_)
        return nullptr;
    if (root_->objectName() == name)
        return root_;
    return root_->findChild<QObject*>(name);
}

ViewController::ViewController(QString nibName) : nibName_(std::move(nibName)) {}

// Children and presented controllers may outlive this one through other shared pointers, so their
// raw back pointers are cleared first. view_ is a QPointer: if a Qt parent has already deleted the
// widget it is null, and the delete does nothing.
ViewController::~ViewController() {
    for (auto& child : children_)
        child->parent_ = nullptr;
    if (presented_)
        presented_->presenting_ = nullptr;
    for (auto& leaving : leaving_)
        leaving->presenting_ = nullptr;
    delete view_.data();
}

QWidget* ViewController::view() {
    if (!view_) {
        QWidget* v = loadView();
        if (!v)
            v = new QWidget;
        // view_ is set before viewDidLoad runs, so a call of view() from inside viewDidLoad
        // returns this widget instead of loading a second one.
        view_ = v;
        v->setProperty(kControllerView, true);
        v->installEventFilter(this);
        viewDidLoad();
    }
    return view_;
}

// Never returns null: without a layout name, or when the layout fails to load, the result is an
// empty widget. Missing outlets or actions are only recorded and logged, and the loaded root is
// still used, so callers that care must look at loadError().
QWidget* ViewController::loadView() {
    if (nibName_.isEmpty())
        return new QWidget;
    LayoutLoader::Result loaded = LayoutLoader::load(nibName_);
    if (!loaded.root) {
        loadError_ = loaded.error;
        zlog(LogArea::Ui) << "layout" << nibName_ << "could not be loaded:" << loaded.error;
        return new QWidget;
    }
    // Ownership leaves the loader's result here; view() stores the widget in view_, and the
    // destructor deletes it.
    QWidget* root = loaded.root.release();
    OutletBinder binder(root);
    bindOutlets(binder);
    QStringList errors;
    if (!binder.missing().isEmpty())
        errors << QStringLiteral("missing outlets: ") + binder.missing().join(QStringLiteral(", "));
    const QStringList actionErrors = LayoutLoader::connectActions(root, this);
    if (!actionErrors.isEmpty())
        errors << actionErrors;
    if (!errors.isEmpty()) {
        loadError_ = errors.join(QStringLiteral("; "));
        zlog(LogArea::Ui) << "ERROR layout" << nibName_ << loadError_;
    }
    return root;
}

void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}

void ViewController::viewWillTransitionToSize(const QSize& size,
                                              TransitionCoordinator& coordinator) {
    // The loop runs over a copy because a child's override may add or remove children.
    const auto children = children_;
    for (const auto& child : children)
        child->viewWillTransitionToSize(size, coordinator);
}

unsigned ViewController::supportedInterfaceOrientations() const {
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad
               ? InterfaceOrientationMask::All
               : InterfaceOrientationMask::AllButUpsideDown;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this)
        return;
    if (child->parent_ == this) {
        // Adding again moves it to the end of the list.
        auto keep = child;
        // The local copy holds the controller while its entry is taken out and put back. No parent
        // callbacks run, since the parent does not change.
        std::erase(children_, child);
        children_.push_back(keep);
        return;
    }
    // A controller is in one parent's list at a time, so it leaves the old parent, and hears that
    // its parent is now null, before the new one is announced.
    if (child->parent_)
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->parent_ = this;
    children_.push_back(child);
}

void ViewController::removeFromParentViewController() {
    // parent_ is cleared first, so a repeated call returns at once.
    ViewController* parent = std::exchange(parent_, nullptr);
    if (!parent)
        return;
    // The parent may hold the last reference; keep this alive until the call ends.
    auto keep = sharedFromThis();
    std::erase_if(parent->children_, [this](const auto& c) { return c.get() == this; });
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(ViewController*) {}
void ViewController::didMoveToParentViewController(ViewController*) {}

// A child whose view is not loaded, or lies outside this view, is skipped; asking must not load
// views, so view_ is read directly.
std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> out;
    for (const auto& child : children_)
        if (child->view_ && view_ && view_->isAncestorOf(child->view_))
            out.push_back(child.get());
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    const Appearance target = appearing ? Appearance::Appearing : Appearance::Disappearing;
    // Repeated calls are ignored: an Appeared or Appearing controller does not react to another
    // appearing call. A reversal is let through, so Disappearing followed by an appearing call
    // goes to Appearing and viewWillAppear is sent.
    if (appearance_ == target ||
        appearance_ == (appearing ? Appearance::Appeared : Appearance::Disappeared))
        return;
    auto keep = sharedFromThis();
    appearance_ = target;
    animatedAppearance_ = animated;
    // The view is loaded here so that viewDidLoad comes before the first viewWillAppear.
    view();
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (ViewController* child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // Only a transition that was begun can end, which makes a surplus end call harmless. The
    // animated flag is the one remembered from the begin call.
    if (appearance_ != Appearance::Appearing && appearance_ != Appearance::Disappearing)
        return;
    auto keep = sharedFromThis();
    const bool appearing = appearance_ == Appearance::Appearing;
    appearance_ = appearing ? Appearance::Appeared : Appearance::Disappeared;
    if (appearing)
        viewDidAppear(animatedAppearance_);
    else
        viewDidDisappear(animatedAppearance_);
    for (ViewController* child : childrenForAppearance())
        child->endAppearanceTransition();
}

Window* ViewController::window() const {
    return view_ ? Window::of(view_) : nullptr;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, std::function<void()> completion) {
    Window* w = window();
    // A controller on its way out no longer blocks a new presentation.
    if (presented_ && presented_->beingDismissed_)
        leaving_.push_back(std::move(presented_));
    if (!controller || !w || presented_ || controller->presenting_) {
        zlog(LogArea::Ui) << "present refused:"
                          << (!w ? "the presenter is in no window" : "already presenting");
        return;
    }
    presented_ = controller;
    controller->presenting_ = this;
    QWidget* v = controller->view();
    view::setFrame(v, w->rect());
    controller->beginAppearanceTransition(true, animated);
    view::addSubview(w, v);
    // The closure holds the controller weakly, so a pending fade does not keep it alive. The
    // caller's completion runs even if the controller is gone by then.
    auto finish = [weak = std::weak_ptr<ViewController>(controller),
                   completion = std::move(completion)](bool) {
        if (auto c = weak.lock())
            c->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (!animated) {
        finish(true);
        return;
    }
    // The starting value is set outside the animation block, so that the block has a change from 0
    // to 1 to fade.
    view::setAlpha(v, 0);
    Animator::animate(
        presentationDuration, [v] { view::setAlpha(v, 1); }, std::move(finish));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    // A presenter dismisses what it presents; a presented controller itself.
    ViewController* target = presented_ ? presented_.get() : this;
    // With A presenting B, both A and B (while B presents nothing) resolve to B as the target. A
    // controller that nobody presents, or one already leaving, returns here without its completion
    // being called.
    ViewController* presenter = target->presenting_;
    if (!presenter || target->beingDismissed_)
        return;
    // Whatever the target presents goes with it, at once.
    if (target->presented_)
        target->presented_->dismissViewController(false);
    target->beingDismissed_ = true;
    // The presenter may hold the last reference and finish drops it, so this one, copied into
    // finish, keeps the target alive to the end.
    auto keep = target->sharedFromThis();
    QWidget* v = target->view();
    target->beginAppearanceTransition(false, animated);
    auto finish = [keep, v = QPointer<QWidget>(v), completion = std::move(completion)](bool) {
        if (v)
            view::removeFromSuperview(v);
        keep->endAppearanceTransition();
        // The presenter may have died meanwhile, which leaves this pointer null. It may also have
        // moved the target from presented_ to leaving_ to make room for a new presentation, so
        // both places are cleared.
        if (ViewController* p = keep->presenting_) {
            if (p->presented_ == keep)
                p->presented_.reset();
            std::erase(p->leaving_, keep);
        }
        keep->presenting_ = nullptr;
        keep->beingDismissed_ = false;
        if (completion)
            completion();
    };
    if (!animated) {
        finish(true);
        return;
    }
    Animator::animate(
        presentationDuration, [v] { view::setAlpha(v, 0); }, std::move(finish));
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QSize old = resize->oldSize();
        // Direct subviews that are controller views grow by the same difference as this view. From
        // 400x800 to 800x400 the difference is +400, -400, so a child of 400x700 becomes 800x300.
        // An invalid old size gives no difference to apply.
        if (old.isValid()) {
            const QSize delta = resize->size() - old;
            for (QWidget* sub : view::subviews(view_))
                if (sub->property(kControllerView).toBool())
                    sub->resize(sub->size() + delta);
        }
        // Both layout calls come after the child views have been resized, so overrides see the
        // final sizes.
        viewWillLayoutSubviews();
        viewDidLayoutSubviews();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zorv
