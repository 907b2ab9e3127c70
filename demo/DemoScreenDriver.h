#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace zorv {
class ViewController;
class Window;
} // namespace zorv

namespace zorv::demo {

// What the host does while an operation's screens are up.
struct DemoActing {
    // Act as a willing merchant and cardholder wherever a screen waits.
    bool cooperate = false;
    // Controls to tap by object name, in order; "name#N" is the N-th
    // control of that name on the screen (from 1), such as a table's row;
    // "name=text" types the text into the field of that name.
    QStringList taps;
    // Each screen the operation settles on goes to
    // "<grabFolder>/<grabPrefix>-NN-<what it shows>.png"; no folder: no
    // pictures.
    QString grabFolder;
    QString grabPrefix;
};

// Watches the host's window while an operation runs. Each new screen is
// written to PNG once it has settled (the same on two looks, no animation,
// input taken); a little later the driver taps the next control it was told to and,
// cooperating, does what a willing person would.
// Each act is logged on standard error.
class DemoScreenDriver : public QObject {
public:
    DemoScreenDriver(Window& window, DemoActing acting);

    // The screen on top now (an alert, an overlay or a scene) and its enabled
    // controls, for a person reading why a call waits.
    QString describeWaiting() const;
    const QStringList& grabs() const { return grabs_; }
    // True once the screen on top now has settled (and, if it is one worth a
    // picture, been pictured).
    bool hasSettled() const;
    // The class name of the screen last settled on.
    QString settledScreen() const { return screen_.left(screen_.indexOf(QChar(0x1f))); }
    // How many screens have settled so far.
    int settledScreens() const { return settledScreens_; }
    // The person does not act while `held` holds: someone else's act on the
    // screen showing comes first.
    void holdWhile(std::function<bool()> held) { held_ = std::move(held); }
    // The person acts on a control only while `reach` holds for it (a test's
    // check that a finger could reach it); a control it refuses is left for
    // a later look.
    void actOnlyWhere(std::function<bool(const QWidget*)> reach) { reach_ = std::move(reach); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void look();
    void grab(ViewController* top);
    bool tapNamed();
    bool cooperate();
    bool act(QWidget* control, const QString& what);

    QPointer<Window> window_;
    DemoActing acting_;
    QTimer timer_;
    QString screen_; // the settled screen's name
    int settledLooks_ = 0;
    bool grabbed_ = false;
    bool lookPending_ = false;
    // Controls already acted on while this screen is up.
    QList<QPointer<QWidget>> done_;
    // Controls the reach check refused while this screen is up, told once.
    QList<QPointer<QWidget>> refused_;
    QStringList grabs_;
    QSet<QString> pictured_;
    // The alert pictured last: one whose message changes in place (the
    // update's progress) is pictured once.
    QPointer<QObject> picturedAlert_;
    int settledScreens_ = 0;
    std::function<bool()> held_;
    std::function<bool(const QWidget*)> reach_;
};

} // namespace zorv::demo
