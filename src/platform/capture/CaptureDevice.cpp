/*
 * Finds cameras and turns a chosen one into an input that a session can run. Discovery draws on
 * the installed still cameras, or on Qt's video inputs when none are installed, and then filters
 * by type and position. An input either borrows the still source its device shares or owns a new
 * Qt camera source. In both cases the session works through the same plain source pointer.
 */
#include "platform/capture/CaptureDevice.h"

#include "platform/capture/FrameSource.h"
#include "platform/capture/QtCameraFrameSource.h"

#include <QMediaDevices>

namespace zorv {

namespace {

QList<CaptureDevice::Ptr>& installedStills() {
    static QList<CaptureDevice::Ptr> stills;
    return stills;
}

CaptureDevicePosition positionOf(const QCameraDevice& camera) {
    return camera.position() == QCameraDevice::FrontFace ? CaptureDevicePosition::Front
                                                         : CaptureDevicePosition::Back;
}

} // namespace

QList<CaptureDevice::Ptr> CaptureDevice::discoverDevices(const QList<CaptureDeviceType>& types,
                                                         CaptureDevicePosition position) {
    QList<Ptr> candidates = installedStills();
    if (candidates.isEmpty()) {
        for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
            // New objects are made on every call, so a camera found twice has equal unique IDs but
            // different pointers. The type keeps its default, wide angle, so asking for telephoto
            // alone finds no camera of the machine.
            auto device = std::make_shared<CaptureDevice>();
            device->uniqueID_ = QString::fromUtf8(camera.id());
            device->position_ = positionOf(camera);
            device->camera_ = camera;
            candidates.append(device);
        }
    }
    QList<Ptr> found;
    // Looping over the types first gives the result their order; a type listed twice lists its
    // cameras twice.
    for (CaptureDeviceType type : types)
        for (const Ptr& device : candidates)
            if (device->deviceType_ == type &&
                (position == CaptureDevicePosition::Unspecified || device->position_ == position))
                found.append(device);
    return found;
}

CaptureDevice::Ptr CaptureDevice::makeStillCamera(const QString& uniqueID,
                                                  CaptureDevicePosition position,
                                                  std::shared_ptr<StillFrameSource> source,
                                                  CaptureDeviceType type) {
    auto device = std::make_shared<CaptureDevice>();
    device->uniqueID_ = uniqueID;
    device->position_ = position;
    device->deviceType_ = type;
    device->still_ = std::move(source);
    return device;
}

void CaptureDevice::setStillCameras(QList<Ptr> cameras) {
    installedStills() = std::move(cameras);
}

const QList<CaptureDevice::Ptr>& CaptureDevice::stillCameras() {
    return installedStills();
}

CaptureDeviceInput::Ptr CaptureDeviceInput::make(const CaptureDevice::Ptr& device, QString* error) {
    // The error text is written only on failure and the pointer may be null; on success the
    // caller's string is left untouched.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return Ptr();
    };
    if (!device)
        return fail(QStringLiteral("no camera"));
    if (!device->inputFailure().isEmpty())
        return fail(device->inputFailure());
    Ptr input(new CaptureDeviceInput);
    input->device_ = device;
    if (device->stillSource()) {
        // The plain pointer stays valid because the input holds the device, which in turn shares
        // ownership of the still source.
        input->source_ = device->stillSource().get();
    } else {
        if (device->cameraDevice().isNull())
            return fail(QStringLiteral("the camera is no longer available"));
        input->ownSource_ = std::make_unique<QtCameraFrameSource>(device->cameraDevice());
        input->source_ = input->ownSource_.get();
    }
    return input;
}

CaptureDeviceInput::~CaptureDeviceInput() {
    // A still source can outlive this input, so it has to be stopped here or it would go on
    // running. The pointer is null when make gave up before choosing a source.
    if (source_)
        source_->stop();
}

} // namespace zorv
