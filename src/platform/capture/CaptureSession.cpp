/*
 * Passes each frame of the running inputs to the previews first and then to the outputs. Starting,
 * stopping and changing inputs during a run all go through connectSource, which ties a source's
 * signal to its start and stop. Frames reach the outputs together with the current run number,
 * which lets a late result be matched to its run. Outputs and previews are told when the session
 * is destroyed.
 */
#include "platform/capture/CaptureSession.h"

#include "platform/capture/FrameSource.h"
#include "platform/capture/MetadataOutput.h"
#include "platform/capture/VideoPreviewLayer.h"

namespace zorv {

CaptureSession::CaptureSession(QObject* parent) : QObject(parent) {}

CaptureSession::~CaptureSession() {
    stopRunning();
    // Outputs are shared and may outlive the session, so their plain back pointer has to be
    // cleared.
    for (const auto& output : outputs_)
        output->setSession(nullptr);
    for (const auto& preview : previews_)
        if (preview)
            preview->sessionGone();
}

bool CaptureSession::canAddInput(const CaptureDeviceInput::Ptr& input) const {
    if (!input)
        return false;
    for (const auto& present : inputs_)
        if (present == input || present->device() == input->device())
            return false;
    return true;
}

void CaptureSession::addInput(CaptureDeviceInput::Ptr input) {
    if (!canAddInput(input))
        return;
    inputs_.append(input);
    if (running_)
        connectSource(input, true);
}

void CaptureSession::removeInput(const CaptureDeviceInput::Ptr& input) {
    if (!inputs_.removeOne(input))
        return;
    connectSource(input, false);
}

bool CaptureSession::canAddOutput(const std::shared_ptr<MetadataOutput>& output) const {
    // An output has one back pointer, so it must be removed from its present session before
    // another accepts it.
    return output && !outputs_.contains(output) && !output->session();
}

void CaptureSession::addOutput(std::shared_ptr<MetadataOutput> output) {
    if (!canAddOutput(output))
        return;
    output->setSession(this);
    outputs_.append(std::move(output));
}

void CaptureSession::removeOutput(const std::shared_ptr<MetadataOutput>& output) {
    if (outputs_.removeOne(output))
        output->setSession(nullptr);
}

void CaptureSession::startRunning() {
    if (running_)
        return;
    running_ = true;
    // Counting from 0, the first start gives 1, the stop 2 and the next start 3, so a result from
    // run 1 cannot pass for one of run 3.
    ++generation_;
    for (const auto& input : inputs_)
        connectSource(input, true);
}

void CaptureSession::stopRunning() {
    if (!running_)
        return;
    running_ = false;
    ++generation_;
    for (const auto& input : inputs_)
        connectSource(input, false);
}

void CaptureSession::attachPreview(VideoPreviewLayer* preview) {
    previews_.append(preview);
}

void CaptureSession::detachPreview(VideoPreviewLayer* preview) {
    previews_.removeAll(preview);
}

void CaptureSession::connectSource(const CaptureDeviceInput::Ptr& input, bool on) {
    FrameSource* source = input->source();
    if (!source)
        return;
    // Disconnecting first keeps a single connection per source, so no frame arrives twice;
    // connecting before the start misses no early frame.
    disconnect(source, &FrameSource::frameReady, this, &CaptureSession::frameArrived);
    if (on) {
        connect(source, &FrameSource::frameReady, this, &CaptureSession::frameArrived);
        source->start();
    } else {
        source->stop();
    }
}

void CaptureSession::frameArrived(const QImage& frame) {
    if (!running_)
        return;
    // The loops walk copies, so a receiver may attach or remove members meanwhile; a preview
    // destroyed on the way reads as null.
    const auto previews = previews_;
    for (const auto& preview : previews)
        if (preview)
            preview->present(frame);
    const auto outputs = outputs_;
    for (const auto& output : outputs)
        output->consume(frame, generation_);
}

} // namespace zorv
