/*
 * Feeds a Qt camera's video frames into the frame source interface as images. The first start
 * builds the camera, capture session and sink, and later starts reuse them. Sink frames are queued
 * to frameChanged, which converts and emits them.
 */
#include "platform/capture/QtCameraFrameSource.h"

#include "platform/foundation/Log.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>

namespace zorv {

QtCameraFrameSource::QtCameraFrameSource(const QCameraDevice& device, QObject* parent)
    : FrameSource(parent), device_(device) {}

QtCameraFrameSource::~QtCameraFrameSource() {
    if (camera_)
        camera_->stop();
}

void QtCameraFrameSource::start() {
    if (!camera_) {
        camera_ = std::make_unique<QCamera>(device_);
        session_ = std::make_unique<QMediaCaptureSession>();
        sink_ = std::make_unique<QVideoSink>();
        session_->setCamera(camera_.get());
        session_->setVideoSink(sink_.get());
        // The sink may signal from the camera's own thread; frames are
        // handed on from the main thread.
        connect(sink_.get(), &QVideoSink::videoFrameChanged, this,
                &QtCameraFrameSource::frameChanged, Qt::QueuedConnection);
        // An error is only logged; the running flag stays set until stop is called.
        connect(camera_.get(), &QCamera::errorOccurred, this,
                [](QCamera::Error, const QString& text) {
                    zlog(LogArea::Ui) << "camera error:" << text;
                });
    }
    running_ = true;
    camera_->start();
}

void QtCameraFrameSource::stop() {
    running_ = false;
    if (camera_)
        camera_->stop();
}

void QtCameraFrameSource::frameChanged(const QVideoFrame& frame) {
    // A frame queued before stop can still arrive after it, and the flag discards it.
    if (!running_ || !frame.isValid())
        return;
    const QImage picture = frame.toImage();
    // A frame that cannot be converted gives a null image and is skipped.
    if (!picture.isNull())
        emit frameReady(picture);
}

} // namespace zorv
