#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>

namespace zorv {

// Where a camera input's pictures come from. Frames are upright pictures, as
// a person in front of the device sees the scene, delivered on the main
// thread while the source runs.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    void frameReady(const QImage& frame);
};

// A camera that films a still picture: it delivers the picture when it
// starts and whenever it is shown another one, and again at a steady pace
// when asked to (the demo's camera). Tests draw codes into the pictures.
class StillFrameSource : public FrameSource {
    Q_OBJECT
public:
    explicit StillFrameSource(QObject* parent = nullptr);

    // Delivers `picture` now when running, and from now on.
    void show(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // 0 (the default) delivers only on start and on show.
    void setRepeatInterval(int ms);

    void start() override;
    void stop() override;
    bool isRunning() const override { return running_; }
    // Frames delivered so far.
    int deliveredFrames() const { return delivered_; }

private:
    void deliver();

    QImage picture_;
    bool running_ = false;
    int delivered_ = 0;
    QTimer repeat_;
};

} // namespace zorv
