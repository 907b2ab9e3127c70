#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace zorv {

class ViewController;

// Stands in for the person at the library's screens once the host has taken
// its window back: nobody can see them or act on them any more, so wherever
// a flow waits on that person it takes the way out a person leaving would
// take. An alert is answered by its cancel button, or by its only one; a
// payment scene is left as its own way out leaves it. Nothing is done while a
// person could not act either (a transition runs, or input is suspended while
// a request is out or an alert comes up): what is under way finishes first.
class PcUnattendedScreen : public QObject {
    Q_OBJECT
public:
    PcUnattendedScreen();

    // Whether the application's window is one its host has taken back.
    static bool nobodyAtScreen();
    // How often the screens are looked at.
    static constexpr int lookIntervalMs = 50;

private:
    void look();

    QTimer timer_;
    int settledLooks_ = 0;
    // The scene already asked to leave, so it is asked once while it waits.
    QPointer<ViewController> leftScene_;
};

} // namespace zorv
