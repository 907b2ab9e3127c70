#pragma once

#include <QObject>
#include <QPointer>
#include <QScroller>

class QAbstractScrollArea;

namespace zorv {

// Moves a scroll area's content under a finger or the mouse's left button,
// with the platform's kinetic flick, and shows a thin indicator along its
// right edge while the content moves, in place of a desktop scroll bar. The
// area owns it.
class KineticScroll : public QObject {
    Q_OBJECT
public:
    explicit KineticScroll(QAbstractScrollArea* area);

    QScroller* scroller() const { return scroller_; }
    // The indicator: shown only while the scroller is not at rest.
    QWidget* indicator() const { return indicator_; }

    static constexpr int indicatorWidth = 4;

private:
    void follow(QScroller::State state);
    void place();

    QAbstractScrollArea* area_;
    QPointer<QScroller> scroller_;
    QWidget* indicator_;
};

} // namespace zorv
