#pragma once

#include "platform/capture/CaptureDevice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

namespace zorv {

class MetadataOutput;
class VideoPreviewLayer;

// Joins camera inputs to outputs and previews: while it runs, every frame of
// its inputs goes to its outputs and to the previews made on it.
class CaptureSession : public QObject {
    Q_OBJECT
public:
    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    bool canAddInput(const CaptureDeviceInput::Ptr& input) const;
    void addInput(CaptureDeviceInput::Ptr input);
    void removeInput(const CaptureDeviceInput::Ptr& input);
    const QList<CaptureDeviceInput::Ptr>& inputs() const { return inputs_; }

    bool canAddOutput(const std::shared_ptr<MetadataOutput>& output) const;
    void addOutput(std::shared_ptr<MetadataOutput> output);
    void removeOutput(const std::shared_ptr<MetadataOutput>& output);
    const QList<std::shared_ptr<MetadataOutput>>& outputs() const { return outputs_; }

    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_; }
    // Changes at every start and stop: work begun on a frame of one run is
    // not delivered in another.
    quint64 runGeneration() const { return generation_; }

    // The previews made on this session (VideoPreviewLayer does this).
    void attachPreview(VideoPreviewLayer* preview);
    void detachPreview(VideoPreviewLayer* preview);

private:
    void frameArrived(const QImage& frame);
    void connectSource(const CaptureDeviceInput::Ptr& input, bool on);

    QList<CaptureDeviceInput::Ptr> inputs_;
    QList<std::shared_ptr<MetadataOutput>> outputs_;
    QList<QPointer<VideoPreviewLayer>> previews_;
    bool running_ = false;
    quint64 generation_ = 0;
};

} // namespace zorv
