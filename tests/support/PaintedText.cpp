#include "support/PaintedText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QWidget>

#include <climits>
#include <map>
#include <utility>

namespace zorv::test {

namespace {

// A paint engine that draws nothing and keeps every piece of text handed
// to it, where it stands on the device. It claims every feature, so the
// painter hands it the text as text rather than as outlines.
class TextKeeper : public QPaintEngine {
public:
    TextKeeper() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // Pieces by baseline, then by where each starts.
    std::map<int, std::map<qreal, QString>> pieces;
    // The device's height.
    int height = 0;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform)
            transform_ = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QPointF on = transform_.map(at);
        // Only what shows: a line whose box passes the device's top or
        // bottom edge (by more than rounding) is cut off there.
        const QFontMetricsF metrics(item.font());
        if (on.y() - metrics.ascent() < -1 || on.y() + metrics.descent() > height + 1)
            return;
        pieces[qRound(on.y())][on.x()] += item.text();
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform transform_;
};

// A device as large as the widget and of its resolution, painted on by a
// TextKeeper.
class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QWidget* like) : like_(like) {}
    QPaintEngine* paintEngine() const override { return &keeper; }

    mutable TextKeeper keeper;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return like_->width();
        case PdmHeight:
            return like_->height();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmWidthMM:
            return like_->widthMM();
        case PdmHeightMM:
            return like_->heightMM();
        case PdmDpiX:
            return like_->logicalDpiX();
        case PdmDpiY:
            return like_->logicalDpiY();
        case PdmPhysicalDpiX:
            return like_->physicalDpiX();
        case PdmPhysicalDpiY:
            return like_->physicalDpiY();
        }
        return QPaintDevice::metric(metric);
    }

private:
    const QWidget* like_;
};

} // namespace

QStringList paintedLines(QWidget* widget) {
    TextDevice device(widget);
    device.keeper.height = widget->height();
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    QStringList lines;
    for (const auto& [baseline, line] : device.keeper.pieces) {
        QString joined;
        for (const auto& [x, piece] : line)
            joined += piece;
        lines << joined;
    }
    return lines;
}

} // namespace zorv::test
