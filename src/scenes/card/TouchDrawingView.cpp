/*
 * Collects a handwritten signature and renders it. Touch events and the left mouse button feed the
 * same three handlers, which gather points in touchesPoint_ and move them to strokepaths_ when the
 * stroke ends. drawRect paints both lists and serves the screen as well as the exported image.
 */
#include "scenes/card/TouchDrawingView.h"

#include "platform/foundation/NotificationCenter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

#include <algorithm>

namespace zorv {

namespace {

// One touch event can carry points in different states, so event() filters it once per state.
QList<QPointF> pointsIn(const QTouchEvent& event, QEventPoint::State state) {
    QList<QPointF> points;
    for (const QEventPoint& point : event.points())
        if (point.state() == state)
            points << point.position();
    return points;
}

void addStroke(QPainterPath& path, const TouchDrawingView::Stroke& stroke) {
    if (stroke.isEmpty())
        return;
    path.moveTo(stroke.first());
    for (const QPointF& point : stroke)
        path.lineTo(point);
}

} // namespace

TouchDrawingView::TouchDrawingView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // This promises Qt that painting covers every pixel; the white fill in drawRect keeps the
    // promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void TouchDrawingView::commitPendingStroke() {
    if (touchesPoint_.isEmpty())
        return;
    strokepaths_.push_back(touchesPoint_);
    touchesPoint_.clear();
}

void TouchDrawingView::touchesBegan(const QList<QPointF>& touches) {
    // Points left pending become a stroke of their own first; otherwise a line would join them to
    // the new touch.
    commitPendingStroke();
    if (touches.size() != 1) {
        // Several fingers at once are no stroke.
        update();
        return;
    }
    touchesPoint_ << touches.first();
    update();
    NotificationCenter::defaultCenter().post(touchesBeganNotification);
}

void TouchDrawingView::touchesMoved(const QList<QPointF>& touches) {
    if (touches.isEmpty())
        return;
    touchesPoint_ << touches.first();
    update();
}

void TouchDrawingView::touchesEnded(const QList<QPointF>& touches) {
    if (touches.isEmpty())
        return;
    // The release point is added before the commit, so a tap at (10, 10) is stored as two equal
    // points, which drawRect recognises as a dot.
    touchesPoint_ << touches.first();
    commitPendingStroke();
    update();
}

void TouchDrawingView::drawRect(QPainter& painter, const QRect&) const {
    painter.fillRect(rect(), Qt::white);
    QPen pen(Qt::black, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // One path with a subpath per stroke, so strokes never join each other.
    QPainterPath path;
    for (const Stroke& stroke : strokepaths_)
        addStroke(path, stroke);
    // The unfinished stroke is drawn too, so the line follows the finger before release.
    addStroke(path, touchesPoint_);
    painter.drawPath(path);
    // A tap is a zero-length segment: the path gives it no length to cap.
    for (const Stroke& stroke : strokepaths_)
        if (!stroke.isEmpty() && std::all_of(stroke.begin(), stroke.end(),
                                             [&](const QPointF& p) { return p == stroke.first(); }))
            painter.drawPoint(stroke.first());
}

void TouchDrawingView::erase() {
    strokepaths_.clear();
    touchesPoint_.clear();
    update();
}

std::optional<QImage> TouchDrawingView::signatureImage() const {
    // Only committed strokes count here: a first stroke still being drawn gives no image.
    if (strokepaths_.empty())
        return std::nullopt;
    // The image takes the widget's logical size at ratio 1, so stroke coordinates map directly to
    // pixels: a 300 by 120 widget gives a 300 by 120 image on a high-density screen too.
    QImage image(size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawRect(painter, rect());
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

void TouchDrawingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawRect(painter, rect());
}

bool TouchDrawingView::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(e);
        const QList<QPointF> began = pointsIn(*touch, QEventPoint::Pressed);
        if (!began.isEmpty())
            touchesBegan(began);
        touchesMoved(pointsIn(*touch, QEventPoint::Updated));
        touchesEnded(pointsIn(*touch, QEventPoint::Released));
        // Accepting the touch keeps its later updates coming here and stops Qt from synthesising
        // mouse events, which would feed the same points in again.
        e->accept();
        return true;
    }
    case QEvent::TouchCancel:
        // The points of a cancelled touch stay pending until the next stroke.
        e->accept();
        return true;
    default:
        return QWidget::event(e);
    }
}

void TouchDrawingView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    touchesBegan({e->position()});
}

void TouchDrawingView::mouseMoveEvent(QMouseEvent* e) {
    // A move event reports no single button, so the held buttons are tested instead.
    if (e->buttons() & Qt::LeftButton)
        touchesMoved({e->position()});
}

void TouchDrawingView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        touchesEnded({e->position()});
}

} // namespace zorv
