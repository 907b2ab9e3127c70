#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace zorv {

class ViewController;

// Stands in for the person at the library's screens once the host has taken
// its window back: nobody can see them or act on them any more. A payment
// whose card is being read or whose money is out is told at once and ends
// itself, as its reader giving up would; wherever a flow still waits on the
// person, the stand-in takes the way out a person leaving would take. An
// alert is answered by its cancel button, or by its only one; a payment
// scene is left as its own way out leaves it, and while the payment ends
// itself only a result scene is. A scene whose own money request is
// unsettled is not left: its answer, or the order inquiry after a lost one,
// leads to the alert or the result scene that ends the payment. Nothing is
// done while a person could not act either (a transition runs, or input is
// suspended while a request is out or an alert comes up): what is under way
// finishes first.
class PcUnattendedScreen : public QObject {
    Q_OBJECT
public:
    // Made as the host first leaves; it stands in until the operation ends.
    PcUnattendedScreen();

    // The host took its window back, the first time or again after handing
    // it over once more: the payment on screen is told, whatever a person
    // did at it meanwhile.
    void hostLeft();

    // Whether the application's window is one its host has taken back.
    static bool nobodyAtScreen();
    // How often the screens are looked at.
    static constexpr int lookIntervalMs = 50;

private:
    void look();

    QTimer timer_;
    int settledLooks_ = 0;
    // The payment ends itself; its scenes other than the results are not left.
    bool paymentEndsItself_ = false;
    // The scene already asked to leave, so it is asked once while it waits.
    QPointer<ViewController> leftScene_;
};

} // namespace zorv
