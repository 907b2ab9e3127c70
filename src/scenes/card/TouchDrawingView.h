#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace zorv {

// The surface the cardholder signs on: black strokes with round ends on
// white. A mouse drag and a one-finger touch both draw; the beginning of
// every stroke is announced as the notification "touchesBegan".
//
// A stroke counts once its touch has ended (or the next one has begun);
// points of a stroke whose end never came are drawn but are no signature on
// their own.
class TouchDrawingView : public QWidget {
    Q_OBJECT
public:
    using Stroke = QList<QPointF>;
    static constexpr double lineWidth = 6.0;
    static inline const QString touchesBeganNotification = QStringLiteral("touchesBegan");

    explicit TouchDrawingView(QWidget* parent = nullptr);

    const std::vector<Stroke>& strokepaths() const { return strokepaths_; }
    const Stroke& touchesPoint() const { return touchesPoint_; }
    bool isBlank() const { return strokepaths_.empty() && touchesPoint_.isEmpty(); }

    // Each takes the locations, in this view, of the touches the event
    // delivered; only the first is drawn.
    void touchesBegan(const QList<QPointF>& touches);
    void touchesMoved(const QList<QPointF>& touches);
    void touchesEnded(const QList<QPointF>& touches);

    // Paints the background and every stroke, also the unfinished one.
    void drawRect(QPainter& painter, const QRect& rect) const;
    void erase();
    // The strokes at one pixel per point, whatever the screen's pixel ratio;
    // none until a stroke has been finished.
    std::optional<QImage> signatureImage() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void commitPendingStroke();

    std::vector<Stroke> strokepaths_;
    Stroke touchesPoint_;
};

} // namespace zorv
