/*
 * Drags a scroll area in a test with a mouse or a finger and keeps pace with its QScroller. The
 * order is press, moves, release; drag() runs the whole sequence. An event filter on the viewport
 * counts scroll events, which lets a move wait for its effect.
 */
#include "support/ListDrag.h"

#include "support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QPointingDevice>
#include <QScroller>
#include <QTest>
#include <gtest/gtest.h>

namespace zorv::test {

namespace {
// Created on first use and then shared, so that repeated drags come from one device.
QPointingDevice* finger() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}
} // namespace

// Counts the scroll steps the scroller sends the viewport.
class ListDrag::Steps : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        // Adds 1 for a scroll event and 0 for others; returning false lets the event travel on to
        // the viewport.
        seen += event->type() == QEvent::Scroll;
        return false;
    }
};

const char* ListDrag::name(Pointer pointer) {
    return pointer == Pointer::Mouse ? "mouse" : "finger";
}

ListDrag::ListDrag(QAbstractScrollArea* area, Pointer pointer)
    : area_(area), scroller_(QScroller::scroller(area->viewport())), pointer_(pointer),
      steps_(new Steps) {
    area->viewport()->installEventFilter(steps_);
}

ListDrag::~ListDrag() {
    // Deleting a QObject also removes it as an event filter, so the viewport keeps no pointer to
    // it.
    delete steps_;
}

void ListDrag::press(QPoint at) {
    QWidget* viewport = area_->viewport();
    if (pointer_ == Pointer::Mouse)
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    else
        QTest::touchEvent(viewport, finger()).press(0, at, viewport);
}

void ListDrag::moveTo(QPoint to) {
    QWidget* viewport = area_->viewport();
    // Read before the move is sent, as the step may arrive while it is being delivered.
    const int before = steps_->seen;
    if (pointer_ == Pointer::Mouse)
        QTest::mouseMove(viewport, to);
    else
        QTest::touchEvent(viewport, finger()).move(0, to, viewport);
    // Early moves may be too short to begin a drag, and then there is no step to wait for.
    if (scroller_->state() == QScroller::Dragging) {
        EXPECT_TRUE(runUntil([&] { return steps_->seen > before; }))
            << "the scroller took no step for a move";
    }
}

bool ListDrag::release(QPoint at) {
    QWidget* viewport = area_->viewport();
    if (pointer_ == Pointer::Mouse)
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    else
        QTest::touchEvent(viewport, finger()).release(0, at, viewport);
    // The list may glide on after release, so this waits for rest; false means it did not settle
    // in time.
    return runUntil([this] { return scroller_->state() == QScroller::Inactive; });
}

bool ListDrag::drag(QAbstractScrollArea* area, Pointer pointer, QPoint from, QPoint to) {
    constexpr int parts = 6;
    ListDrag hand(area, pointer);
    hand.press(from);
    // Multiplies before dividing so the last move lands exactly on the target: a 60 pixel drag
    // goes 10, 20 and so on up to 60.
    for (int part = 1; part <= parts; ++part)
        hand.moveTo(from + (to - from) * part / parts);
    return hand.release(to);
}

} // namespace zorv::test
