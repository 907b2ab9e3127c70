/*
 * Paints the latest frame of a capture session into a widget. The constructor attaches the widget
 * to the session, present() stores a frame and schedules a repaint, and paintEvent() scales the
 * stored picture by the chosen gravity.
 */
#include "platform/capture/VideoPreviewLayer.h"

#include "platform/capture/CaptureSession.h"

#include <QPainter>

namespace zorv {

VideoPreviewLayer::VideoPreviewLayer(CaptureSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then skips clearing the background, so paintEvent() has to cover the whole rectangle; its
    // black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (session)
        session->attachPreview(this);
}

VideoPreviewLayer::~VideoPreviewLayer() {
    if (session_)
        session_->detachPreview(this);
}

void VideoPreviewLayer::setVideoGravity(VideoGravity gravity) {
    gravity_ = gravity;
    update();
}

void VideoPreviewLayer::present(const QImage& frame) {
    if (!connection_.isEnabled())
        return;
    picture_ = frame;
    update();
}

void VideoPreviewLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    QSize size = picture_.size();
    switch (gravity_) {
    case VideoGravity::ResizeAspect:
        size.scale(this->size(), Qt::KeepAspectRatio);
        break;
    case VideoGravity::ResizeAspectFill:
        size.scale(this->size(), Qt::KeepAspectRatioByExpanding);
        break;
    case VideoGravity::Resize:
        size = this->size();
        break;
    }
    // Centres the scaled picture. For 800x600 in a 400x400 widget, ResizeAspect gives 400x300 at
    // (0, 50) and ResizeAspectFill gives 533x400 at (-66, 0), cut at the sides.
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
}

} // namespace zorv
