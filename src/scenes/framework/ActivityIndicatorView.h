#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>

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
    int step_ = 0;
    // The spokes of each step at the current size, drawn once: stroking
    // them anew on every turn cost more than the screen around them.
    std::array<QPixmap, 12> frames_;
};

} // namespace zorv
