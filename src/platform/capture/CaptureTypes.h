#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace zorv {

// The symbologies a metadata output can be told to look for.
enum class MetadataObjectType {
    UPCECode,
    Code39Code,
    Code39Mod43Code,
    EAN13Code,
    EAN8Code,
    Code93Code,
    Code128Code,
    PDF417Code,
    QRCode,
    AztecCode,
    Interleaved2of5Code,
    ITF14Code,
    DataMatrixCode,
};

// Where a camera looks from; raw values as the scanning scenes compare them.
enum class CaptureDevicePosition { Unspecified = 0, Back = 1, Front = 2 };

enum class CaptureDeviceType { BuiltInWideAngleCamera, BuiltInTelephotoCamera };

enum class CaptureAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

// Raw values equal to the interface orientations 1 to 4.
enum class CaptureVideoOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// One code found in a frame.
struct MetadataObject {
    MetadataObjectType type;
    // The decoded text; none when the symbol carried nothing readable as text.
    std::optional<QString> stringValue;
    // Where it was found, in the frame's upright picture, as fractions.
    QRectF bounds;
};

// A connection between the session and one of its outputs or its preview:
// frames pass while it is enabled.
class CaptureConnection {
public:
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    CaptureVideoOrientation videoOrientation() const { return orientation_; }
    void setVideoOrientation(CaptureVideoOrientation o) { orientation_ = o; }

private:
    bool enabled_ = true;
    CaptureVideoOrientation orientation_ = CaptureVideoOrientation::Portrait;
};

} // namespace zorv
