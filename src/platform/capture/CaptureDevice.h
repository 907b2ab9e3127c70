#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QCameraDevice>
#include <QList>
#include <QString>
#include <memory>

namespace zorv {

class FrameSource;
class StillFrameSource;

// One camera: a camera of the machine, or a still camera whose pictures a
// test or the demo supplies.
class CaptureDevice {
public:
    using Ptr = std::shared_ptr<CaptureDevice>;

    QString uniqueID() const { return uniqueID_; }
    CaptureDevicePosition position() const { return position_; }
    CaptureDeviceType deviceType() const { return deviceType_; }
    // The still camera's picture source; null for a camera of the machine.
    const std::shared_ptr<StillFrameSource>& stillSource() const { return still_; }
    const QCameraDevice& cameraDevice() const { return camera_; }

    // Making an input for this camera fails with `description` (a camera
    // another application holds); an empty text lets it succeed.
    void setInputFailure(const QString& description) { inputFailure_ = description; }
    const QString& inputFailure() const { return inputFailure_; }

    // The cameras of the given types (in the order of `types`) at `position`;
    // Unspecified finds every position. A camera of the machine that does not
    // tell its position (a desktop webcam) counts as a back camera. While
    // still cameras are installed, they are the only cameras found.
    static QList<Ptr> discoverDevices(const QList<CaptureDeviceType>& types,
                                      CaptureDevicePosition position);

    static Ptr makeStillCamera(const QString& uniqueID, CaptureDevicePosition position,
                               std::shared_ptr<StillFrameSource> source,
                               CaptureDeviceType type = CaptureDeviceType::BuiltInWideAngleCamera);
    // Replaces the installed still cameras; an empty list brings back the
    // cameras of the machine.
    static void setStillCameras(QList<Ptr> cameras);
    static const QList<Ptr>& stillCameras();

private:
    QString uniqueID_;
    CaptureDevicePosition position_ = CaptureDevicePosition::Unspecified;
    CaptureDeviceType deviceType_ = CaptureDeviceType::BuiltInWideAngleCamera;
    std::shared_ptr<StillFrameSource> still_;
    QCameraDevice camera_;
    QString inputFailure_;
};

// The camera feeding a session.
class CaptureDeviceInput {
public:
    using Ptr = std::shared_ptr<CaptureDeviceInput>;
    // An input for `device`, or none with `error` holding why not.
    static Ptr make(const CaptureDevice::Ptr& device, QString* error);
    ~CaptureDeviceInput();

    const CaptureDevice::Ptr& device() const { return device_; }
    FrameSource* source() const { return source_; }

private:
    CaptureDeviceInput() = default;
    CaptureDevice::Ptr device_;
    std::unique_ptr<FrameSource> ownSource_;
    FrameSource* source_ = nullptr;
};

} // namespace zorv
