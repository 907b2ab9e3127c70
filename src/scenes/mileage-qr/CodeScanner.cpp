/*
 * Runs the camera for a scanning scene and hands the text of recognised codes to a hook. Set-up
 * picks the camera, rebuilds input, preview and output on one session and starts it; recognised
 * objects come back through the delegate callback. The device and preview pointers double as
 * state: a null preview makes a return to the foreground set up afresh, and a null device lets a
 * late permission grant do so. Stopping clears both, whereas freezing keeps them. Rotation and
 * layout changes meet in updatePreviewLayer, which also places the guide.
 */
#include "scenes/mileage-qr/CodeScanner.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/PcUnattendedScreen.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/mileage-qr/BarcodeType.h"

namespace zorv {

namespace {

// The error code goes in before the status, so that anything reacting to Fail finds the code
// already stored.
void failPayment(const QString& errorCode) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.transactionErrorCode = errorCode;
    session.sdkPaymentFinishStatus.set(SdkPaymentProgresses::rawValue(SdkPaymentProgress::Fail));
}

} // namespace

void CodeScanner::showCameraOffAlert() {
    QPointer<CodeScanner> weak(this);
    PpAlertViewController::showAlert(
        std::nullopt, localizedString(QStringLiteral("CameOffAlert")),
        [weak] {
            if (weak && weak->personEnds_)
                weak->personEnds_(PersonEnding::cameraRefused());
            else
                PersonEnding::cameraRefused().failAtOnce();
        },
        QStringLiteral("OK"));
}

CodeScanner::CodeScanner(ScannedTextHook hook) : hook_(std::move(hook)) {}

// The output is shared and may outlive the scanner, so its pointer back is cleared first. The
// preview was given the address of captureSession_ and may be a child of barcodeView, so it has to
// go before that member does.
CodeScanner::~CodeScanner() {
    if (output_)
        output_->setMetadataObjectsDelegate(nullptr);
    dropPreviewLayer();
}

// The QPointer turns null when barcodeView has already deleted the layer, so the layer is not
// deleted twice.
void CodeScanner::dropPreviewLayer() {
    delete previewLayer_.data();
    previewLayer_.clear();
}

void CodeScanner::bindOutlets(OutletBinder& b) {
    b.bind("barcodeView", barcodeView);
    b.bind("guideView", guideView);
}

// Turns the portrait window by a quarter: y and height become the sensor's horizontal extent, and
// x is mirrored into its vertical one. The defaults x 0.1, y 0.2, width 0.8, height 0.6 give (0.2,
// 0.1, 0.6, 0.8).
QRectF CodeScanner::rectOfInterest() const {
    return QRectF(y, 1 - x - width, height, width);
}

// True only when access is already granted. An undecided status returns false at once and the
// answer carries on later, so false is not always a final refusal.
bool CodeScanner::checkCameraAuthorization() {
    switch (CameraAuthorization::shared().status()) {
    case CaptureAuthorizationStatus::NotDetermined: {
        QPointer<CodeScanner> weak(this);
        CameraAuthorization::shared().requestAccess([weak](bool granted) {
            mainAsync([weak, granted] {
                if (!weak)
                    return;
                // State is read when the answer arrives, not when it was asked for: a device
                // already chosen means a set-up has run meanwhile and is not repeated.
                if (!granted)
                    weak->showCameraOffAlert();
                else if (!weak->captureDevice_ && !weak->startWaits())
                    weak->setupCaptureSession();
            });
        });
        return false;
    }
    case CaptureAuthorizationStatus::Restricted:
        failPayment(QStringLiteral("9008"));
        return false;
    case CaptureAuthorizationStatus::Denied:
        showCameraOffAlert();
        return false;
    case CaptureAuthorizationStatus::Authorized:
        return true;
    }
    return false;
}

void CodeScanner::setupCaptureSession() {
    // An alert's handler may start the camera again after the host left.
    if (PcUnattendedScreen::nobodyAtScreen())
        return;
    const bool back = PcHttpConfig::instance().cameraFacing() == CameraFacing::Back;
    const auto wanted = back ? CaptureDevicePosition::Back : CaptureDevicePosition::Front;
    const QList<CaptureDevice::Ptr> devices = CaptureDevice::discoverDevices(
        {CaptureDeviceType::BuiltInWideAngleCamera, CaptureDeviceType::BuiltInTelephotoCamera},
        CaptureDevicePosition::Unspecified);
    // The first device found at the wanted position wins. With none, captureDevice_ stays null and
    // the session is left untouched, though the guide has by then been switched: hidden for the
    // back camera, shown for the front.
    captureDevice_.reset();
    for (const CaptureDevice::Ptr& device : devices) {
        if (device->position() == wanted) {
            captureDevice_ = device;
            break;
        }
    }
    if (guideView)
        guideView->setHidden(back);
    if (!captureDevice_)
        return;

    // A set-up without a stop before it replaces the scanner's input and
    // output instead of adding a second pair.
    for (const auto& output : captureSession_.outputs())
        captureSession_.removeOutput(output);
    for (const auto& input : captureSession_.inputs())
        captureSession_.removeInput(input);
    input_.reset();
    output_.reset();

    QString error;
    input_ = CaptureDeviceInput::make(captureDevice_, &error);
    if (!input_) {
        zlog(LogArea::Scene) << "camera input not available:" << error;
        return;
    }
    captureSession_.addInput(input_);

    dropPreviewLayer();
    previewLayer_ = new VideoPreviewLayer(&captureSession_);
    updatePreviewLayer();

    output_ = std::make_shared<MetadataOutput>();
    output_->setMetadataObjectsDelegate(this);
    captureSession_.addOutput(output_);
    QList<MetadataObjectType> types;
    for (BarcodeType type : BarcodeTypes::availableTypes())
        types.append(BarcodeTypes::metadataObjectType(type));
    output_->setMetadataObjectTypes(types);
    output_->setRectOfInterest(rectOfInterest());
    captureSession_.startRunning();
}

void CodeScanner::updatePreviewLayer() {
    if (!previewLayer_)
        return;
    const int orientation = PcOrientationManager::currentOrientation();
    // Only 1 to 4 are cast to a video orientation; for other values the connection is left as it
    // was.
    if (orientation >= 1 && orientation <= 4)
        previewLayer_->connection()->setVideoOrientation(
            static_cast<CaptureVideoOrientation>(orientation));
    if (!barcodeView) {
        previewLayer_->hide();
        return;
    }
    if (previewLayer_->parentWidget() != barcodeView)
        previewLayer_->setParent(barcodeView);
    previewLayer_->setGeometry(0, 0, barcodeView->width(), barcodeView->height());
    previewLayer_->setVideoGravity(VideoGravity::ResizeAspectFill);
    // Below its siblings in barcodeView, so that the preview does not cover views drawn there.
    previewLayer_->lower();
    previewLayer_->show();

    for (GuideConstraint* c :
         {&constraintGuideViewWidthForWidthBase, &constraintGuideViewHeightForWidthBase,
          &constraintGuideViewWidthForHeightBase, &constraintGuideViewHeightForHeightBase})
        c->active = false;
    // The pair based on the shorter side keeps the guide inside the area.
    const bool widthBased = barcodeView->width() <= barcodeView->height();
    // In a 300 by 500 area the width pair makes the guide 180 by 180; the height pair would make
    // it 300 by 300, as wide as the whole area.
    if (widthBased) {
        constraintGuideViewWidthForWidthBase.active = true;
        constraintGuideViewHeightForWidthBase.active = true;
    } else {
        constraintGuideViewWidthForHeightBase.active = true;
        constraintGuideViewHeightForHeightBase.active = true;
    }
    applyGuideConstraints();
}

void CodeScanner::applyGuideConstraints() {
    if (!guideView || !barcodeView)
        return;
    const QSize area = barcodeView->size();
    // A side without an active constraint keeps its present size.
    double w = guideView->width();
    double h = guideView->height();
    for (const GuideConstraint* c :
         {&constraintGuideViewWidthForWidthBase, &constraintGuideViewHeightForWidthBase,
          &constraintGuideViewWidthForHeightBase, &constraintGuideViewHeightForHeightBase}) {
        if (!c->active)
            continue;
        const double base =
            c->baseSide == GuideConstraint::Side::Width ? area.width() : area.height();
        (c->guideSide == GuideConstraint::Side::Width ? w : h) = c->multiplier * base;
    }
    // Centred on the scan window.
    const double cx = (x + width / 2) * area.width();
    const double cy = (y + height / 2) * area.height();
    // In a 300 by 500 area the default window is centred at (150, 250), so a 180 by 180 guide goes
    // to (60, 160).
    guideView->setGeometry(int(cx - w / 2), int(cy - h / 2), int(w), int(h));
    guideView->raise();
}

// A completed set-up starts the session itself, so the second step serves the case after freeze(),
// where preview and input are still in place: it starts the session and enables the preview
// connection again.
void CodeScanner::didBecomeActive() {
    if (startWaits())
        return;
    if (!previewLayer_)
        setupCaptureSession();
    if (!captureSession_.isRunning() && checkCameraAuthorization()) {
        captureSession_.startRunning();
        if (previewLayer_)
            previewLayer_->connection()->setEnabled(true);
    }
}

// Precedence follows the enabled list, not the order within the batch: with Code128 and QR
// enabled, a batch of QR then Code128 reports the Code128. The first match ends the batch even
// when it carries no text, and then the hook is not called.
void CodeScanner::captureOutputDidOutputMetadataObjects(MetadataOutput*,
                                                        const QList<MetadataObject>& objects,
                                                        CaptureConnection*) {
    for (BarcodeType type : BarcodeTypes::availableTypes()) {
        const MetadataObjectType wanted = BarcodeTypes::metadataObjectType(type);
        for (const MetadataObject& object : objects) {
            if (object.type != wanted)
                continue;
            if (object.stringValue && hook_)
                hook_(*object.stringValue);
            return;
        }
    }
}

// Input, output and preview stay in place, so didBecomeActive() can resume without a new set-up.
void CodeScanner::freeze() {
    if (previewLayer_)
        previewLayer_->connection()->setEnabled(false);
    captureSession_.stopRunning();
}

void CodeScanner::stopCaptureSession() {
    captureSession_.stopRunning();
    for (const auto& output : captureSession_.outputs())
        captureSession_.removeOutput(output);
    for (const auto& input : captureSession_.inputs())
        captureSession_.removeInput(input);
    if (output_)
        output_->setMetadataObjectsDelegate(nullptr);
    output_.reset();
    input_.reset();
    // Without this, a permission granted later would find a device and skip the set-up.
    captureDevice_.reset();
    dropPreviewLayer();
}

// Observers are removed before the camera stops, so that a return to the foreground does not start
// it again.
void CodeScanner::hostLeft() {
    stopObservingEvents();
    stopCaptureSession();
}

// While permission is undecided the set-up is left to the answer handler, which finds the device
// cleared by this stop.
void CodeScanner::restartCaptureSession() {
    stopCaptureSession();
    if (checkCameraAuthorization())
        setupCaptureSession();
}

void CodeScanner::startObservingEvents() {
    QPointer<CodeScanner> weak(this);
    // The shared manager holds this handler, so it could be called after the scanner is gone;
    // hence the weak pointer.
    PcOrientationManager::instance().setCatchRotate([weak] {
        if (weak)
            weak->updatePreviewLayer();
    });
    becomeActive_ =
        NotificationObserver(Application::didBecomeActiveNotification,
                             [this](const QString&, const QVariantMap&) { didBecomeActive(); });
    observingEvents_ = true;
}

void CodeScanner::stopObservingEvents() {
    PcOrientationManager::instance().setCatchRotate({});
    becomeActive_.reset();
    observingEvents_ = false;
}

// The relayout is posted to the main queue and the preview may be dropped before it runs, which is
// why updatePreviewLayer() checks for it again.
void CodeScanner::viewDidLayoutSubviews() {
    if (!previewLayer_)
        return;
    QPointer<CodeScanner> weak(this);
    mainAsync([weak] {
        if (!weak)
            return;
        // Whether the camera runs is read now, not at the layout pass: a
        // code taken, or a restart, in between must not be undone.
        const bool running = weak->isCaptureRunning();
        weak->captureSession_.stopRunning();
        weak->updatePreviewLayer();
        if (running)
            weak->captureSession_.startRunning();
    });
}

} // namespace zorv
