#pragma once

#include <QPoint>

class QAbstractScrollArea;
class QScroller;

namespace zorv::test {

// Drags a kinetic list by the mouse's left button or by a finger, in its
// viewport's coordinates, step by step: each move waits for the scroller's
// next step, which carries it, and letting go waits for the list to rest.
// Nothing waits on the clock.
class ListDrag {
public:
    enum class Pointer { Mouse, Finger };
    static constexpr Pointer pointers[] = {Pointer::Mouse, Pointer::Finger};
    static const char* name(Pointer pointer);

    ListDrag(QAbstractScrollArea* area, Pointer pointer);
    ~ListDrag();

    void press(QPoint at);
    void moveTo(QPoint to);
    // Lets go at `at`; false when the list did not come to rest.
    bool release(QPoint at);

    // Presses at `from`, moves in even steps to `to` and lets go there;
    // false when the list did not come to rest.
    static bool drag(QAbstractScrollArea* area, Pointer pointer, QPoint from, QPoint to);

private:
    class Steps;
    QAbstractScrollArea* area_;
    QScroller* scroller_;
    Pointer pointer_;
    Steps* steps_;
};

} // namespace zorv::test
