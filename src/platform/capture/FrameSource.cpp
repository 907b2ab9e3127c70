/*
 * Plays a stored picture as camera frames when it is shown, shortly after a start and at each
 * timer tick. All three paths meet in deliver, which sends nothing while stopped or without a
 * picture.
 */
#include "platform/capture/FrameSource.h"

#include "platform/foundation/Dispatch.h"

#include <QPointer>

namespace zorv {

StillFrameSource::StillFrameSource(QObject* parent) : FrameSource(parent) {
    connect(&repeat_, &QTimer::timeout, this, &StillFrameSource::deliver);
}

void StillFrameSource::show(const QImage& picture) {
    picture_ = picture;
    deliver();
}

void StillFrameSource::setRepeatInterval(int ms) {
    repeat_.setInterval(ms);
    if (ms <= 0)
        repeat_.stop();
    else if (running_)
        repeat_.start();
}

void StillFrameSource::start() {
    if (running_)
        return;
    running_ = true;
    if (repeat_.interval() > 0)
        repeat_.start();
    // A camera's first frame comes after it has started, never inside start.
    QPointer<StillFrameSource> self(this);
    // The source may be destroyed before this runs, hence the guarded pointer.
    mainAsync([self] {
        if (self)
            self->deliver();
    });
}

void StillFrameSource::stop() {
    running_ = false;
    repeat_.stop();
}

void StillFrameSource::deliver() {
    if (!running_ || picture_.isNull())
        return;
    ++delivered_;
    emit frameReady(picture_);
}

} // namespace zorv
