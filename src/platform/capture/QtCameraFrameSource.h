/*
 * Declares a FrameSource built for one QCameraDevice, which keeps that device by value and solely
 * owns its Qt camera, capture session and video sink.
 */
#pragma once

#include "platform/capture/FrameSource.h"

#include <QCameraDevice>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;
class QVideoFrame;

namespace zorv {

// Frames of a camera of the machine, through Qt Multimedia.
class QtCameraFrameSource : public FrameSource {
    Q_OBJECT
public:
    explicit QtCameraFrameSource(const QCameraDevice& device, QObject* parent = nullptr);
    ~QtCameraFrameSource() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return running_; }

private:
    void frameChanged(const QVideoFrame& frame);

    QCameraDevice device_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QMediaCaptureSession> session_;
    // Destroyed first, since members go in reverse order: the sink, then the session, then the
    // camera.
    std::unique_ptr<QVideoSink> sink_;
    bool running_ = false;
};

} // namespace zorv
