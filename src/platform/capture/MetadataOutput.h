#pragma once

#include "platform/capture/CaptureTypes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <memory>

namespace zorv {

class CaptureSession;
class MetadataOutput;
class SerialQueue;

// Receives the codes a metadata output found in one frame.
class MetadataOutputObjectsDelegate {
public:
    virtual ~MetadataOutputObjectsDelegate() = default;
    virtual void captureOutputDidOutputMetadataObjects(MetadataOutput* output,
                                                       const QList<MetadataObject>& objects,
                                                       CaptureConnection* connection) = 0;
};

// Finds codes in the session's frames. Each frame is read on a thread of the
// output's own, one at a time: frames that arrive while one is being read
// are dropped. A frame's codes reach the delegate on the main thread, and
// only while the run of the session that gave the frame goes on; a frame
// without codes of the enabled types reports nothing.
class MetadataOutput : public QObject {
    Q_OBJECT
public:
    MetadataOutput();
    ~MetadataOutput() override;

    // Held without ownership: the delegate outlives the output or clears itself.
    void setMetadataObjectsDelegate(MetadataOutputObjectsDelegate* delegate) {
        delegate_ = delegate;
    }
    MetadataOutputObjectsDelegate* metadataObjectsDelegate() const { return delegate_; }

    QList<MetadataObjectType> metadataObjectTypes() const { return types_; }
    void setMetadataObjectTypes(const QList<MetadataObjectType>& types) { types_ = types; }
    // In the camera's sensor coordinates (see BarcodeDecoder), as fractions.
    QRectF rectOfInterest() const { return rectOfInterest_; }
    void setRectOfInterest(const QRectF& rect) { rectOfInterest_ = rect; }
    CaptureConnection* connection() { return &connection_; }

    CaptureSession* session() const { return session_; }
    void setSession(CaptureSession* session) { session_ = session; }
    // A frame of the session's run `generation`.
    void consume(const QImage& frame, quint64 generation);

    // Frames read and frames dropped because one was being read.
    int framesRead() const { return framesRead_; }
    int framesDropped() const { return framesDropped_; }

private:
    void finished(const QList<MetadataObject>& objects, quint64 generation);

    MetadataOutputObjectsDelegate* delegate_ = nullptr;
    QList<MetadataObjectType> types_;
    QRectF rectOfInterest_{0, 0, 1, 1};
    CaptureConnection connection_;
    CaptureSession* session_ = nullptr;
    bool reading_ = false;
    int framesRead_ = 0;
    int framesDropped_ = 0;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace zorv
