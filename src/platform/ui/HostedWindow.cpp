#include "platform/ui/HostedWindow.h"

#include "platform/ui/ViewController.h"

#include <QChildEvent>
#include <QEvent>
#include <QTimer>

namespace zorv {

namespace {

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

} // namespace

HostedWindow::HostedWindow(QWidget* host) : host_(host) {
    // A window of its own that the host owns, never a child widget laid into
    // the host's own layout.
    setParent(host, windowFlags() | Qt::Window);
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("ZorvHostedWindow"));
    emptyRoot_ = std::make_shared<EmptyRoot>();
    setRootViewController(emptyRoot_);
    emptyRoot_->view()->installEventFilter(this);
    watchHost();
}

HostedWindow::~HostedWindow() {
    if (emptyRoot_->isViewLoaded())
        emptyRoot_->view()->removeEventFilter(this);
}

void HostedWindow::setHost(QWidget* host) {
    if (host == host_)
        return;
    if (host_)
        disconnect(host_, nullptr, this, nullptr);
    host_ = host;
    const bool holdsContent = holdsLibraryContent();
    // Moving to another parent hides a widget: the old host's screen is
    // left as it was at once.
    setParent(host, windowFlags() | Qt::Window);
    if (host) {
        watchHost();
        if (holdsContent)
            showOverHost();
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
        showOverHost();
    else
        scheduleHideCheck();
}

bool HostedWindow::eventFilter(QObject* watched, QEvent* event) {
    // A screen embedded in the empty root.
    if (isWidgetArrival(event))
        showOverHost();
    else if (isDeparture(event))
        scheduleHideCheck();
    return Window::eventFilter(watched, event);
}

bool HostedWindow::event(QEvent* event) {
    // A presented alert, or a root's view, lands in the window itself.
    if (isWidgetArrival(event) && !isEmptyRootView(static_cast<QChildEvent*>(event)->child()))
        showOverHost();
    else if (isDeparture(event))
        scheduleHideCheck();
    return Window::event(event);
}

bool HostedWindow::isEmptyRootView(const QObject* object) const {
    return emptyRoot_ && emptyRoot_->isViewLoaded() && object == emptyRoot_->view();
}

void HostedWindow::showOverHost() {
    // Taken back, the window shows nothing to anybody.
    if (isVisible() || !host_)
        return;
    if (host_) {
        QRect frame = geometry();
        frame.moveCenter(host_->frameGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    activateWindow();
}

void HostedWindow::scheduleHideCheck() {
    if (checkPending_)
        return;
    checkPending_ = true;
    // Views leave in the middle of a transition and the next one may arrive
    // in the same turn: the window is looked at once the turn is over.
    QTimer::singleShot(0, this, [this] {
        checkPending_ = false;
        if (isVisible() && !holdsLibraryContent())
            hide();
        // Taken back by its host: done once the library's screens are.
        if (!host_ && !holdsLibraryContent())
            deleteLater();
    });
}

} // namespace zorv
