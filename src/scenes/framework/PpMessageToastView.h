#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zorv {

// The one toast of the library: a short message that fades in near the
// bottom of a container, stays 3.2 s and fades out; a tap hides it earlier.
// Showing a new message while one is up replaces it at once. The view comes
// from the layout file "PpMessageToastView" (its label "messageLabel" sets
// the font; its backgroundColor property the colour).
class PpMessageToastView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    static constexpr int displayMs = 3200;
    static constexpr double fadeSeconds = 0.2;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal shadowOpacity = 0.8;
    static constexpr qreal shadowRadius = 6;
    static constexpr QPointF shadowOffset{4, 4};

    using TextMeasurer = std::function<QSizeF(const QFont&, const QString&, qreal maxWidth)>;

    explicit PpMessageToastView(QWidget* parent = nullptr);

    // The shared toast, loaded on first use (and again should its container
    // have taken it down with it); null when the layout file is unusable.
    static PpMessageToastView* instance();
    static void showMessage(const QString& message, QWidget* container);
    // Fades the toast out and takes it away.
    static void hide();
    // Takes the toast away at once.
    static void removeNow();

    QLabel* messageLabel() const { return messageLabel_; }
    const QTimer* timer() const { return timer_; }
    bool viewing() const { return viewing_; }
    // Sets the toast's frame in `container` for its current text.
    void layoutInView(QWidget* container);

    // Width and height of `text` in `font` wrapped at `maxWidth`, the height
    // increased by `extraHeight`.
    static QSizeF measureTextSize(const QFont& font, const QString& text, qreal maxWidth,
                                  qreal extraHeight);
    // Tests replace the measuring of texts (null restores it).
    static void setTextMeasurer(TextMeasurer measurer);

    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color) {
        background_ = color;
        update();
    }

public slots:
    void toastTimerDidFinish();
    void tapGesture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void hideAnimated();
    void removeAtOnce();

    QPointer<QLabel> messageLabel_;
    QPointer<QTimer> timer_;
    bool viewing_ = false;
    // Counts the toasts shown; a fade-out belonging to an earlier toast
    // leaves a newer one alone.
    quint64 generation_ = 0;
    QColor background_{0x1c, 0x22, 0x30, 235};
};

} // namespace zorv
