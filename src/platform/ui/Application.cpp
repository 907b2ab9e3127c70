/*
 * Hooks into the Qt application object as an event filter and a listener for its state changes.
 * The filter swallows user input while the ignore level is above 0. The listener compares the
 * stored state with the new one and posts the matching notifications on the default centre. The
 * stored orientation feeds both the status bar's frame and the decision whether a window has to
 * turn.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/InputEvents.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace zorv {

const QString Application::didEnterBackgroundNotification =
    QStringLiteral("UIApplicationDidEnterBackgroundNotification");
const QString Application::willEnterForegroundNotification =
    QStringLiteral("UIApplicationWillEnterForegroundNotification");
const QString Application::didBecomeActiveNotification =
    QStringLiteral("UIApplicationDidBecomeActiveNotification");
const QString Application::willResignActiveNotification =
    QStringLiteral("UIApplicationWillResignActiveNotification");
const QString Application::keyboardWillShowNotification =
    QStringLiteral("UIKeyboardWillShowNotification");
const QString Application::keyboardWillHideNotification =
    QStringLiteral("UIKeyboardWillHideNotification");
const QString Application::keyboardFrameEndUserInfoKey =
    QStringLiteral("UIKeyboardFrameEndUserInfoKey");

Application& Application::shared() {
    static Application* app = new Application; // lives as long as the QApplication
    return *app;
}

// The first call of shared() has to come after the QGuiApplication is made: without one nothing is
// installed or connected here, and the constructor does not run a second time to make up for it.
Application::Application() {
    if (auto* qapp = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        setParent(qapp);
        qapp->installEventFilter(this);
        state_ = qapp->applicationState();
        connect(qapp, &QGuiApplication::applicationStateChanged, this,
                &Application::applicationStateChanged);
    }
}

void Application::beginIgnoringInteractionEvents() {
    ++ignoreLevel_;
}

void Application::endIgnoringInteractionEvents() {
    if (ignoreLevel_ > 0)
        --ignoreLevel_;
}

// As a filter on the application object it sees an event before the widget or window it is meant
// for; returning true ends the delivery there.
bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (ignoreLevel_ == 0 || !(watched->isWidgetType() || watched->isWindowType()) ||
        !isUserInput(event->type()))
        return false;
    // Taken as handled: a shortcut override left unaccepted lets the key
    // fire a shortcut, the host's own among them, even though it is held back.
    event->accept();
    return true;
}

QRect Application::statusBarFrame() const {
    const QRect screen = Screen::mainBounds();
    // The screen's bounds are read as those of portrait: with bounds of 320 by 480 the bar is 320
    // wide in portrait and 480 in landscape.
    const int width =
        InterfaceOrientation::isLandscape(orientation_) ? screen.height() : screen.width();
    return QRect(0, 0, width, Screen::statusBarHeight);
}

void Application::attemptRotationToDeviceOrientation() {
    Window* w = keyWindow_ ? keyWindow_.data() : window_.data();
    ViewController* root = w ? w->rootViewController() : nullptr;
    if (!root || !root->shouldAutorotate())
        return;
    const unsigned mask = root->supportedInterfaceOrientations();
    const int device = Device::current().orientation();
    // Only an allowed orientation of the device turns the interface.
    if (!(InterfaceOrientation::maskOf(device) & mask))
        return;
    const int target = device;
    if (target == orientation_)
        return;
    // Stored before the window turns, so code that runs during the turn already reads the new
    // orientation and status bar frame.
    orientation_ = target;
    w->rotateInterface(target);
}

// Posts depend on the state left as well as the one entered. Active to hidden posts resign, then
// background; active to inactive to hidden posts the same two, one at each step, because wasActive
// is false at the second. Hidden straight to active posts foreground, then active.
void Application::applicationStateChanged(Qt::ApplicationState state) {
    auto& center = NotificationCenter::defaultCenter();
    const bool wasActive = state_ == Qt::ApplicationActive;
    const bool wasHidden = state_ == Qt::ApplicationHidden || state_ == Qt::ApplicationSuspended;
    state_ = state;
    if (state == Qt::ApplicationActive) {
        if (wasHidden)
            center.post(willEnterForegroundNotification);
        center.post(didBecomeActiveNotification);
    } else if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        if (wasActive)
            center.post(willResignActiveNotification);
        if (!wasHidden)
            center.post(didEnterBackgroundNotification);
    } else if (wasActive) {
        center.post(willResignActiveNotification);
    }
}

} // namespace zorv
