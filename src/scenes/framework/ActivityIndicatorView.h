#pragma once

#include <QTimer>
#include <QWidget>

namespace zorv {

// A spinning activity indicator: twelve spokes turning while animating.
// Layout files name it by its class name.
class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicatorView(QWidget* parent = nullptr);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {48, 48}; }
    static void registerWithLayouts();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    // The spokes of each step are drawn once per size (and kept in the
    // pixmap cache): stroking them anew on every turn cost more than the
    // screen around them.
    int step_ = 0;
};

} // namespace zorv
