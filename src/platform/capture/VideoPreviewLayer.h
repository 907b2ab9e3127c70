#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace zorv {

class CaptureSession;

// Shows what a session's camera sees. While its connection is disabled it
// keeps its last picture (the scanner freezes it on a code it has taken).
class VideoPreviewLayer : public QWidget {
    Q_OBJECT
public:
    explicit VideoPreviewLayer(CaptureSession* session, QWidget* parent = nullptr);
    ~VideoPreviewLayer() override;

    CaptureSession* session() const { return session_; }
    CaptureConnection* connection() { return &connection_; }
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);
    // The picture shown; null before the first frame.
    const QImage& currentPicture() const { return picture_; }

    // A frame of the session.
    void present(const QImage& frame);
    void sessionGone() { session_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<CaptureSession> session_;
    CaptureConnection connection_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
    QImage picture_;
};

} // namespace zorv
