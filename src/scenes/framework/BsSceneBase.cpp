/*
 * Gives scenes their shared behaviour: fitting to the superview, making room for the keyboard,
 * closing through the changer and following rotations. The changer is looked up through the parent
 * controllers at each use, not stored. Contents are set up before each appearance, and observers
 * last until the next disappearance. A rotation suspends input, and layout passes leave the
 * fitting alone while input is suspended.
 */
#include "scenes/framework/BsSceneBase.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Theme.h"
#include "platform/ui/View.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/UIControlExtension.h"
#include "scenes/framework/UIKitExtension.h"
#include "scenes/framework/UIViewExtension.h"

namespace zorv {

// Dereferencing the optional relies on nibNameForDevice answering a value for every given name; it
// answers none only when it gets none.
BsSceneBase::BsSceneBase(const QString& nibName)
    : ViewController(nibName.isEmpty() ? QString() : *nibNameForDevice(nibName)) {
    installToolkitExtensions();
}

std::optional<QString> BsSceneBase::nibNameForDevice(const std::optional<QString>& name) {
    if (name && isPad())
        return *name + QStringLiteral("-iPad");
    return name;
}

// Each flag is handled alone: following the width also sets x to 0 but keeps y and height, and
// following the height does the reverse. The frame is read again for the second step so that it
// keeps what the first one set.
void BsSceneBase::fitToSuperview() {
    QWidget* v = view();
    QWidget* super = view::superview(v);
    if (!super)
        return;
    const QRect superFrame = view::frame(super);
    if (UIViewExtension::layoutWidthEqualSuperView(v)) {
        const QRect f = view::frame(v);
        view::setFrame(v, QRect(0, f.y(), superFrame.width(), f.height()));
    }
    if (UIViewExtension::layoutHeightEqualSuperView(v)) {
        const QRect f = view::frame(v);
        view::setFrame(v, QRect(f.x(), 0, f.width(), superFrame.height()));
    }
}

// The search starts at the parent, so a changer never finds itself, and the nearest one wins when
// changers are nested.
BcSceneChangerController* BsSceneBase::sceneChanger() const {
    for (ViewController* p = parentViewController(); p; p = p->parentViewController())
        if (auto* changer = qobject_cast<BcSceneChangerController*>(p))
            return changer;
    return nullptr;
}

bool BsSceneBase::isActiveScene() const {
    BcSceneChangerController* changer = sceneChanger();
    return changer && changer->activeSceneViewController() == this;
}

// A scene without a changer, or whose changer has no root yet, counts as root, whereas
// isActiveScene answers false without a changer.
bool BsSceneBase::isRootScene() const {
    BcSceneChangerController* changer = sceneChanger();
    if (!changer || !changer->rootScene())
        return true;
    return changer->rootScene() == this;
}

void BsSceneBase::requestOrientation(int orientation, std::function<void()> completion) {
    PcOrientationManager::instance().requestOrientation(orientation, std::move(completion));
}

// Covers the controls that exist at the time of the call; ones added later need another call.
void BsSceneBase::setExclusiveTouchAll() {
    for (QWidget* w : view::descendants(view())) {
        if (!UIControlExtension::isControl(w))
            continue;
        UIControlExtension::setExclusiveRollTouch(w, true);
        view::setExclusiveTouch(w, true);
    }
}

double BsSceneBase::keyboardWillShow(const QVariantMap& userInfo) {
    if (userInfo.isEmpty())
        return 0;
    return userInfo.value(Application::keyboardFrameEndUserInfoKey).toRect().height();
}

void BsSceneBase::keyboardWillHide(const QVariantMap&) {}

double BsSceneBase::keyboardWillShowHandler(const QVariantMap& userInfo, const QRect& target) {
    BcSceneChangerController* root = rootSceneChanger();
    if (!root || view::frame(root->view()).y() < 0)
        return 0;
    if (!isActiveScene())
        return 0;
    if (userInfo.isEmpty())
        return 0;
    const QRect keyboard = userInfo.value(Application::keyboardFrameEndUserInfoKey).toRect();
    // The shift is how far the target's bottom edge, plus the status bar's height, reaches below
    // the keyboard's top. A target at y = 300, 40 high, with a status bar of 20 and a keyboard at
    // y = 264 gives 340 + 20 - 264 = 96. Zero or less means nothing is covered.
    const double shift = double(target.y() + target.height()) +
                         Application::shared().statusBarFrame().height() - keyboard.y();
    if (shift <= 0)
        return 0;
    QWidget* v = view();
    rootViewOriginalFrame_ = view::frame(v);
    Animator::animate(keyboardAnimationDuration,
                      [v, shift] { view::setFrame(v, view::frame(v).translated(0, -int(shift))); });
    return shift;
}

void BsSceneBase::keyboardWillHideHandler(const QVariantMap&) {
    rootViewOriginalFrame_.moveTo(0, 0);
    QWidget* v = view();
    // The size is read when the block runs, so the view returns to the origin with its current
    // size.
    Animator::animate(keyboardAnimationDuration,
                      [v] { view::setFrame(v, QRect(QPoint(0, 0), v->size())); });
}

// Without a changer nothing is popped and the close handler does not run. The completion owns a
// copy of the handler, so it does not need the scene to outlive the pop.
void BsSceneBase::closeScene() {
    BcSceneChangerController* changer = sceneChanger();
    if (!changer)
        return;
    BcSceneChangerController::Completion completion;
    if (didCloseBlock_) {
        // The handler stored at the moment of the call runs.
        completion = [handler = didCloseBlock_] {
            handler(nullptr);
        };
    }
    changer->popScene(nullptr, std::move(completion));
}

void BsSceneBase::addObserver(const QString& name, NotificationCenter::Handler handler) {
    observers_.emplace_back(name, std::move(handler));
}

void BsSceneBase::viewDidLoad() {
    ViewController::viewDidLoad();
    Theme::apply(view());
    UIViewExtension::setExclusiveTouchRecursively(view());
    setExclusiveTouchAll();
}

void BsSceneBase::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // During a rotation input is suspended, and the transition's own blocks do the fitting.
    if (!Application::shared().isIgnoringInteractionEvents())
        fitToSuperview();
}

void BsSceneBase::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Runs at every appearance, so an override of setupContents must bear being repeated.
    setupContents();
}

void BsSceneBase::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (BcSceneChangerController* root = rootSceneChanger())
        rootViewOriginalFrame_ = view::frame(root->view());
    if (view::superview(view()))
        fitToSuperview();
}

void BsSceneBase::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Observers added in viewDidLoad would not come back at the next appearance; those added in
    // setupContents would.
    observers_.clear();
}

unsigned BsSceneBase::supportedInterfaceOrientations() const {
    return PcOrientationManager::instance().supportedInterfaceOrientation();
}

void BsSceneBase::viewWillTransitionToSize(const QSize&, TransitionCoordinator& coordinator) {
    doingRotate_ = true;
    Application::shared().beginIgnoringInteractionEvents();
    // The blocks hold the scene weakly, so a rotation does not keep it alive, and a scene that has
    // gone is skipped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    coordinator.animateAlongsideTransition(
        [weak] {
            if (auto self = std::static_pointer_cast<BsSceneBase>(weak.lock()))
                self->fitToSuperview();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<BsSceneBase>(weak.lock())) {
                self->doingRotate_ = false;
                self->fitToSuperview();
            }
            // This part stands outside the check for the scene: ending the suspension must match
            // the begin above even if the scene has gone, or input would stay ignored.
            PcOrientationManager::instance().notifyRotation();
            Application::shared().endIgnoringInteractionEvents();
        });
}

} // namespace zorv
