#include "scenes/framework/ActivityIndicatorView.h"

#include "platform/ui/LayoutLoader.h"

#include <QPainter>
#include <QPixmapCache>
#include <mutex>

namespace zorv {

namespace {
constexpr int spokes = 12;
constexpr int stepMs = 80;
} // namespace

ActivityIndicatorView::ActivityIndicatorView(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(stepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void ActivityIndicatorView::startAnimating() {
    timer_.start();
}

void ActivityIndicatorView::stopAnimating() {
    timer_.stop();
}

void ActivityIndicatorView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // In the colour of its text: light on the overlay's dark panel, ink in
    // a light card.
    const QColor base = palette().color(foregroundRole());
    // Every indicator of a size and colour shares its frames: the overlay
    // that waits on the network is made anew for each wait.
    const QString key = QStringLiteral("zorv-activity-%1x%2@%3-%4-%5")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(step_)
                            .arg(base.rgba());
    QPixmap frame;
    if (!QPixmapCache::find(key, &frame)) {
        frame = QPixmap(size() * ratio);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(width(), height());
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < spokes; ++i) {
            QColor c = base;
            c.setAlphaF(0.15 + 0.85 * ((i + spokes - step_) % spokes) / double(spokes - 1));
            p.setPen(QPen(c, side / 12.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
            p.rotate(360.0 / spokes);
        }
        p.end();
        QPixmapCache::insert(key, frame);
    }
    QPainter(this).drawPixmap(0, 0, frame);
}

void ActivityIndicatorView::registerWithLayouts() {
    static std::once_flag once;
    std::call_once(once, [] {
        LayoutLoader::registerClass<ActivityIndicatorView>(QStringLiteral("ActivityIndicatorView"));
    });
}

} // namespace zorv
