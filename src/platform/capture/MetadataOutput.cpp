/*
 * Reads frames for codes on a serial queue and brings the results back to the main thread for the
 * delegate. The reading flag spans consume to finished, so at most one frame is in flight.
 */
#include "platform/capture/MetadataOutput.h"

#include "platform/capture/BarcodeDecoder.h"
#include "platform/capture/CaptureSession.h"
#include "platform/foundation/Dispatch.h"

#include <QPointer>

namespace zorv {

MetadataOutput::MetadataOutput() : queue_(std::make_unique<SerialQueue>("zorv.capture.metadata")) {}

MetadataOutput::~MetadataOutput() {
    // Waits for a frame being read; its answer finds the output gone.
    queue_.reset();
}

void MetadataOutput::consume(const QImage& frame, quint64 generation) {
    if (!connection_.isEnabled())
        return;
    // Nothing is enabled: the decoder would take that for every format.
    if (types_.isEmpty())
        return;
    if (reading_) {
        ++framesDropped_;
        return;
    }
    reading_ = true;
    QPointer<MetadataOutput> self(this);
    // The job takes copies of the window and types, so changing them affects later frames only.
    queue_->async([self, frame, rect = rectOfInterest_, types = types_, generation] {
        const QList<MetadataObject> objects = BarcodeDecoder::decode(frame, rect, types);
        mainAsync([self, objects, generation] {
            if (self)
                self->finished(objects, generation);
        });
    });
}

void MetadataOutput::finished(const QList<MetadataObject>& objects, quint64 generation) {
    // The flag and count are updated before the checks, so a frame with no codes or from an ended
    // run still makes room for the next.
    reading_ = false;
    ++framesRead_;
    if (objects.isEmpty() || !delegate_ || !session_ || !session_->isRunning() ||
        session_->runGeneration() != generation)
        return;
    delegate_->captureOutputDidOutputMetadataObjects(this, objects, &connection_);
}

} // namespace zorv
