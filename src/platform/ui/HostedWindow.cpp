#include "platform/ui/HostedWindow.h"

#include "platform/ui/InputEvents.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace zorv {

namespace {

constexpr const char* kSeeThrough = "zorvSeeThrough";

// The window's root while no screen of the library's is up; the window is
// hidden then, so it shows nothing and takes no input.
class EmptyRoot : public ViewController {
public:
    EmptyRoot() { setObjectName(QStringLiteral("HostedWindowEmptyRoot")); }
};

bool hasShownChildWidget(const QWidget* parent, const QWidget* except) {
    const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(), [except](const QWidget* child) {
        return child != except && !child->isWindow() && !child->isHidden();
    });
}

bool isWidgetArrival(QEvent* event) {
    return event->type() == QEvent::ChildAdded &&
           static_cast<QChildEvent*>(event)->child()->isWidgetType();
}

bool isDeparture(QEvent* event) {
    return event->type() == QEvent::ChildRemoved;
}

bool isSeeThrough(const QObject* content) {
    if (!content || !content->isWidgetType())
        return false;
    if (content->property(kSeeThrough).toBool())
        return true;
    const auto inside = content->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(),
                       [](const QWidget* w) { return w->property(kSeeThrough).toBool(); });
}

QMargins marginsBetween(const QRect& outer, const QRect& inner) {
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

} // namespace

HostedWindow::HostedWindow(QWidget* host) : host_(host) {
    // A window of its own that the host owns until content that draws
    // nothing of its own makes it lie over the host; never laid into the
    // host's own layout.
    setParent(host, windowFlags() | Qt::Window);
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ZorvHostedWindow"));
    ownSize_ = size();
    emptyRoot_ = std::make_shared<EmptyRoot>();
    setRootViewController(emptyRoot_);
    emptyRoot_->view()->installEventFilter(this);
    watchHost();
}

HostedWindow::~HostedWindow() {
    if (emptyRoot_->isViewLoaded())
        emptyRoot_->view()->removeEventFilter(this);
}

void HostedWindow::markSeeThrough(QWidget* content) {
    content->setProperty(kSeeThrough, true);
}

QRect HostedWindow::frameOverHost(const QRect& hostFrame, const QSize& frameSize,
                                  const QRect& available) {
    QRect frame(QPoint(0, 0), frameSize);
    frame.moveCenter(hostFrame.center());
    if (available.isEmpty())
        return frame;
    const auto fit = [](int at, int size, int first, int room) {
        return std::max(first, std::min(at, first + room - size));
    };
    frame.moveTo(fit(frame.x(), frame.width(), available.x(), available.width()),
                 fit(frame.y(), frame.height(), available.y(), available.height()));
    return frame;
}

void HostedWindow::setHost(QWidget* host) {
    if (host == host_)
        return;
    const bool holdsContent = holdsLibraryContent();
    if (host_) {
        disconnect(host_, nullptr, this, nullptr);
        host_->removeEventFilter(this);
        if (overHost_ && isVisible())
            giveFocusBack();
    }
    host_ = host;
    // Moving to another parent hides a widget: the old host's screen is
    // left as it was at once. Shown again, the window takes the form that
    // what it holds asks for.
    hide();
    if (overHost_)
        takeForm(false);
    else
        setParent(host, windowFlags() | Qt::Window);
    if (host) {
        watchHost();
        if (holdsContent)
            showOverHost(this);
        return;
    }
    if (holdsContent)
        emit hostLeft();
    else
        scheduleHideCheck();
}

void HostedWindow::watchHost() {
    if (!host_)
        return;
    // Its size, for the form that lies over it.
    host_->installEventFilter(this);
    // The host's widget tells its end before its children go: a window that
    // still holds the library's screens leaves it then and lives on until
    // they are done; an empty one goes with the host.
    connect(host_, &QObject::destroyed, this, [this] {
        if (holdsLibraryContent())
            setHost(nullptr);
    });
}

bool HostedWindow::holdsLibraryContent() const {
    if (rootViewController() != emptyRoot_.get())
        return rootViewController() != nullptr;
    return hasShownChildWidget(this, emptyRoot_->view()) ||
           hasShownChildWidget(emptyRoot_->view(), nullptr);
}

void HostedWindow::rootViewControllerWillChange(const ViewController* root) {
    if (root && root != emptyRoot_.get())
        showOverHost(nullptr);
    else
        scheduleHideCheck();
}

bool HostedWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_) {
        if (overHost_ && event->type() == QEvent::Resize)
            setGeometry(host_->rect());
        return false;
    }
    // A screen embedded in the empty root.
    if (isWidgetArrival(event))
        showOverHost(static_cast<QChildEvent*>(event)->child());
    else if (isDeparture(event))
        scheduleHideCheck();
    return Window::eventFilter(watched, event);
}

bool HostedWindow::event(QEvent* event) {
    if (overHost_ && isUserInput(event->type())) {
        // Input the library's controls leave goes no further: the host's
        // screen in sight behind takes none while the library lies over it.
        // Tab still moves among the library's controls; an accepted
        // ShortcutOverride keeps the host's shortcuts from firing.
        Window::event(event);
        event->accept();
        return true;
    }
    // A presented alert, or a root's view, lands in the window itself.
    if (isWidgetArrival(event) && !isEmptyRootView(static_cast<QChildEvent*>(event)->child()))
        showOverHost(static_cast<QChildEvent*>(event)->child());
    else if (isDeparture(event))
        scheduleHideCheck();
    return Window::event(event);
}

bool HostedWindow::focusNextPrevChild(bool next) {
    if (!overHost_ || !isVisible())
        return Window::focusNextPrevChild(next);
    // The focus chain runs through the host's widgets too; it stops only at
    // the library's own.
    QWidget* from = QApplication::focusWidget();
    if (!from || !(from == this || isAncestorOf(from)))
        from = this;
    const auto step = [next](QWidget* w) {
        return next ? w->nextInFocusChain() : w->previousInFocusChain();
    };
    for (QWidget* w = step(from); w && w != from; w = step(w)) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}

bool HostedWindow::isEmptyRootView(const QObject* object) const {
    return emptyRoot_ && emptyRoot_->isViewLoaded() && object == emptyRoot_->view();
}

void HostedWindow::showOverHost(const QObject* arriving) {
    // Taken back, the window shows nothing to anybody.
    if (isVisible() || !host_)
        return;
    takeForm(host_ && isSeeThrough(arriving));
    if (overHost_) {
        hostFocus_ = host_->focusWidget();
        hostShowedKeyboardFocus_ = host_->testAttribute(Qt::WA_KeyboardFocusChange);
        show();
        raise();
        // The host's focused field would take the keys otherwise.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (host_)
        placeOnHostScreen();
    show();
    raise();
    activateWindow();
}

void HostedWindow::takeForm(bool overHost) {
    if (overHost == overHost_ || isVisible())
        return;
    overHost_ = overHost;
    if (overHost) {
        ownSize_ = size();
        // A child of the host's window is drawn with it into the same
        // surface: its clear parts show the host's own pixels, live,
        // whether or not a compositor runs.
        setWindowModality(Qt::NonModal);
        setParent(host_, Qt::Widget);
        view::setBackgroundColor(this, Qt::transparent);
        setGeometry(host_->rect());
        return;
    }
    setParent(host_, Qt::Window);
    setWindowModality(Qt::WindowModal);
    view::setBackgroundColor(this, Qt::black);
    resize(ownSize_);
}

QMargins HostedWindow::expectedFrameMargins() const {
    // Known once the window has been on screen; until then the host's own
    // frame is the best guess at what the window manager adds.
    const QMargins own = marginsBetween(frameGeometry(), geometry());
    if (!own.isNull() || !host_)
        return own;
    return marginsBetween(host_->frameGeometry(), host_->geometry());
}

void HostedWindow::placeOnHostScreen() {
    const QRect hostFrame = host_->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(hostFrame.center());
    if (!screen)
        screen = host_->screen();
    const QMargins margins = expectedFrameMargins();
    const QRect frame = frameOverHost(hostFrame, size().grownBy(margins),
                                      screen ? screen->availableGeometry() : QRect());
    // A window's position is that of its frame.
    move(frame.topLeft());
}

void HostedWindow::giveFocusBack() {
    if (!host_)
        return;
    // Tab among the library's buttons turns on the focus frames of the
    // window it was pressed in, which is the host's.
    host_->setAttribute(Qt::WA_KeyboardFocusChange, hostShowedKeyboardFocus_);
    // Unless the host has put its focus somewhere itself meanwhile.
    QWidget* focus = host_->focusWidget();
    if (focus && focus != this && !isAncestorOf(focus))
        return;
    if (hostFocus_ && hostFocus_->isVisible())
        hostFocus_->setFocus(Qt::OtherFocusReason);
    else if (focus)
        focus->clearFocus();
}

void HostedWindow::scheduleHideCheck() {
    if (checkPending_)
        return;
    checkPending_ = true;
    // Views leave in the middle of a transition and the next one may arrive
    // in the same turn: the window is looked at once the turn is over.
    QTimer::singleShot(0, this, [this] {
        checkPending_ = false;
        const bool holds = holdsLibraryContent();
        if (isVisible() && !holds) {
            if (overHost_)
                giveFocusBack();
            hide();
            takeForm(false);
        }
        // Taken back by its host: done once the library's screens are.
        if (!host_ && !holds)
            deleteLater();
    });
}

} // namespace zorv
