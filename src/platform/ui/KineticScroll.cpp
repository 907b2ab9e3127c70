#include "platform/ui/KineticScroll.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>

#include <algorithm>

namespace zorv {

namespace {
// The indicator's distance from the area's right, top and bottom edges, and
// the least length it shrinks to on a long list.
constexpr int kInset = 2;
constexpr int kShortest = 24;

// The flick recognizer every list shares. QScroller::grabGesture registers
// a new recognizer with each call, and Qt's gesture manager drops one
// unregistered before it made a gesture without freeing it. One recognizer
// serves every widget that grabs its gesture, each driving its own scroller,
// and the application frees it. The scroller that registered it stays for
// the application's life: freed after the application, it would unregister
// the gesture from a gesture manager already gone, and Qt would make a new
// manager that nothing frees.
//
// A new application in the same process gets the recognizer registered
// anew, its manager being new. Its lists still do not scroll by drag: once
// one application has recognised a flick, Qt (6.4) keeps state of that
// application's in its flick gesture, and under a later one the scroller
// never starts dragging (a drag may even crash inside Qt's event delivery),
// a plain QScroller's as much as these. A host that ends its application and
// makes another cannot have drag-scrolled lists, whatever is done here, and
// no test can tell the registration anew from its absence by a drag.
Qt::GestureType flickGesture() {
    static QPointer<QCoreApplication> application;
    static QObject* holder = nullptr;
    static Qt::GestureType gesture = Qt::CustomGesture;
    if (!holder || application != QCoreApplication::instance()) {
        delete holder; // of an application gone, with the recognizer
        application = QCoreApplication::instance();
        holder = new QObject;
        gesture = QScroller::grabGesture(holder, QScroller::LeftMouseButtonGesture);
    }
    return gesture;
}
} // namespace

KineticScroll::KineticScroll(QAbstractScrollArea* area)
    : QObject(area), area_(area), indicator_(new QWidget(area)) {
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a touch handler of its own, the viewport gets a finger as the
    // left button, so this one gesture serves both.
    scroller_ = QScroller::scroller(area->viewport());
    area->viewport()->grabGesture(flickGesture());
    connect(scroller_, &QScroller::stateChanged, this, &KineticScroll::follow);

    indicator_->setObjectName(QStringLiteral("scrollIndicator"));
    indicator_->setAttribute(Qt::WA_StyledBackground);
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator_->hide();
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &KineticScroll::place);
    connect(bar, &QScrollBar::rangeChanged, this, &KineticScroll::place);
}

void KineticScroll::follow(QScroller::State state) {
    const bool moving = state != QScroller::Inactive;
    const QScrollBar* bar = area_->verticalScrollBar();
    indicator_->setVisible(moving && bar->maximum() > bar->minimum());
    if (indicator_->isVisible()) {
        place();
        indicator_->raise();
    }
}

void KineticScroll::place() {
    const QScrollBar* bar = area_->verticalScrollBar();
    const QRect track = area_->viewport()->geometry().adjusted(0, kInset, -kInset, -kInset);
    const int range = bar->maximum() - bar->minimum();
    if (range <= 0 || track.height() <= 0) {
        indicator_->hide();
        return;
    }
    // As long against the track as the shown part is against the whole.
    const int whole = range + bar->pageStep();
    const int length = std::clamp(track.height() * bar->pageStep() / std::max(1, whole), kShortest,
                                  std::max(kShortest, track.height()));
    const int top =
        track.top() + (track.height() - length) * (bar->value() - bar->minimum()) / range;
    indicator_->setGeometry(track.right() + 1 - indicatorWidth, top, indicatorWidth, length);
}

} // namespace zorv
