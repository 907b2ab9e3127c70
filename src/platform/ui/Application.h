#pragma once

#include "platform/ui/Window.h"
#include <QObject>
#include <QPointer>
#include <QRect>

namespace zorv {

// The application object: the one switch that suspends all user input, the
// host's window, the key window, the interface orientation and the
// notifications of going to the background and coming back.
class Application : public QObject {
    Q_OBJECT
public:
    static Application& shared();

    // Notification names posted on the default notification centre.
    static const QString didEnterBackgroundNotification;
    static const QString willEnterForegroundNotification;
    static const QString didBecomeActiveNotification;
    static const QString willResignActiveNotification;
    static const QString keyboardWillShowNotification;
    static const QString keyboardWillHideNotification;
    // User-information key of the keyboard notifications: the keyboard's end
    // frame in window coordinates (a QRect).
    static const QString keyboardFrameEndUserInfoKey;

    // Nested suspension of every mouse, touch, wheel and key event of the
    // application. An end without a begin is ignored: the level never goes
    // below 0.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return ignoreLevel_ > 0; }
    int ignoringLevel() const { return ignoreLevel_; }

    // The window of the host application's delegate; nullptr when the host
    // has none (then screens attach to nothing).
    Window* window() const { return window_; }
    void setWindow(Window* window) { window_ = window; }
    // The window made key last (Window::makeKeyAndVisible).
    Window* keyWindow() const { return keyWindow_; }
    void setKeyWindow(Window* window) { keyWindow_ = window; }

    // The orientation the interface stands in (1 portrait .. 4 landscape left).
    int statusBarOrientation() const { return orientation_; }
    QRect statusBarFrame() const;
    // Turns the interface to the device's orientation when the key window's
    // root view controller allows it and it differs from the current one.
    void attemptRotationToDeviceOrientation();

    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Application();
    void applicationStateChanged(Qt::ApplicationState state);

    int ignoreLevel_ = 0;
    QPointer<Window> window_;
    QPointer<Window> keyWindow_;
    int orientation_ = 1;
    bool networkActivity_ = false;
    Qt::ApplicationState state_ = Qt::ApplicationActive;
};

} // namespace zorv
