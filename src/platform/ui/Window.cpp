#include "platform/ui/Window.h"

#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace zorv {

Window::Window(QWidget* parent) : QWidget(parent) {
    resize(Screen::mainBounds().size());
    view::setBackgroundColor(this, Qt::black);
}

Window::~Window() {
    if (root_)
        view::removeFromSuperview(root_->view());
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
    if (root == root_)
        return;
    rootViewControllerWillChange(root.get());
    const bool visible = isVisible();
    std::shared_ptr<ViewController> old = std::exchange(root_, std::move(root));
    // Both "will" calls come before both "did" calls. A root that appeared
    // is told it disappears even from a window hidden meanwhile (one its
    // host took back): what it began on appearing ends with it.
    const bool oldShown = old && old->isViewLoaded();
    const bool oldDisappears = old && old->isShown();
    if (oldDisappears)
        old->beginAppearanceTransition(false, false);
    if (root_) {
        root_->view()->setGeometry(rect());
        if (visible)
            root_->beginAppearanceTransition(true, false);
    }
    if (oldShown && old->view()->parentWidget() == this)
        view::removeFromSuperview(old->view());
    if (root_) {
        view::addSubview(this, root_->view());
        // What the window presents lies over its root, whichever came first:
        // an alert raised while the new root's first scene loads was
        // presented before the root took the window, and stays on top.
        root_->view()->lower();
    }
    if (oldDisappears)
        old->endAppearanceTransition();
    if (visible && root_)
        root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    Application::shared().setKeyWindow(this);
    if (isVisible())
        return;
    show();
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::rotateInterface(int orientation) {
    const QSize portrait = Screen::mainBounds().size();
    const QSize size =
        InterfaceOrientation::isLandscape(orientation) ? portrait.transposed() : portrait;
    if (!root_) {
        resize(size);
        return;
    }
    auto coordinator = std::make_shared<TransitionCoordinator>(rotationDuration);
    root_->viewWillTransitionToSize(size, *coordinator);
    // The old look dissolves into the new one while the window turns.
    Animator::transition(
        this, rotationDuration, AnimationOption::TransitionCrossDissolve,
        [this, size, coordinator] {
            resize(size);
            for (const auto& fn : coordinator->alongside())
                fn();
        },
        [coordinator](bool) {
            for (const auto& fn : coordinator->completions())
                fn();
        });
}

Window* Window::of(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* win = qobject_cast<Window*>(const_cast<QWidget*>(p)))
            return win;
    return nullptr;
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (root_ && root_->isViewLoaded() && root_->view()->parentWidget() == this)
        root_->view()->setGeometry(rect());
    if (ViewController* p = root_.get()) {
        // Presented controllers cover the whole window.
        for (ViewController* c = p->presentedViewController(); c; c = c->presentedViewController())
            if (c->isViewLoaded())
                c->view()->setGeometry(rect());
    }
}

} // namespace zorv
