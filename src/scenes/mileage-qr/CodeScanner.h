#pragma once

#include "platform/capture/CaptureDevice.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/MetadataOutput.h"
#include "platform/capture/VideoPreviewLayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "scenes/framework/PersonEnding.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace zorv {

// One size constraint of the aiming guide: a side of the guide as a fraction
// of a side of the preview area. The scanner keeps one pair based on the
// area's width and one on its height, and exactly one pair active.
struct GuideConstraint {
    enum class Side { Width, Height };
    Side guideSide;
    Side baseSide;
    double multiplier;
    bool active = false;
};

// The camera code scanner of a scanning scene: camera permission, the
// camera at the host's chosen position, one input and one code output on
// the scene's session, the preview with its aiming guide, the scan window,
// freezing on a code, running again on return to the foreground, stop and
// restart. The scene owns it, binds its two views, forwards its view events
// and receives the text of the first code of each batch through its hook.
// Deferred work (the answer to the access request, the rotation handler, the
// layout restart, the alert's button) holds the scanner weakly and does
// nothing once the scene, and with it the scanner, is gone. Nothing is
// scanned while nobody is at the screen.
class CodeScanner : public QObject, public MetadataOutputObjectsDelegate {
    Q_OBJECT
public:
    using ScannedTextHook = std::function<void(const QString& text)>;

    explicit CodeScanner(ScannedTextHook hook);
    ~CodeScanner() override;

    // Outlets: the preview area and the aiming guide drawn over it.
    QPointer<QWidget> barcodeView;
    QPointer<QWidget> guideView;
    GuideConstraint constraintGuideViewWidthForHeightBase{GuideConstraint::Side::Width,
                                                          GuideConstraint::Side::Height, 0.6};
    GuideConstraint constraintGuideViewHeightForHeightBase{GuideConstraint::Side::Height,
                                                           GuideConstraint::Side::Height, 0.6};
    GuideConstraint constraintGuideViewWidthForWidthBase{GuideConstraint::Side::Width,
                                                         GuideConstraint::Side::Width, 0.6};
    GuideConstraint constraintGuideViewHeightForWidthBase{GuideConstraint::Side::Height,
                                                          GuideConstraint::Side::Width, 0.6};
    void bindOutlets(OutletBinder& b);

    CaptureSession& captureSession() { return captureSession_; }
    VideoPreviewLayer* previewLayer() const { return previewLayer_.data(); }
    const CaptureDevice::Ptr& captureDevice() const { return captureDevice_; }
    const std::shared_ptr<MetadataOutput>& metadataOutput() const { return output_; }

    // The scan window in fractions of the preview, portrait.
    double x = 0.1;
    double y = 0.2;
    double width = 0.8;
    double height = 0.6;
    // The scan window in the camera's sensor coordinates.
    QRectF rectOfInterest() const;

    bool checkCameraAuthorization();
    void setupCaptureSession();
    void updatePreviewLayer();
    // While `wait` holds, neither a return to the foreground nor a late grant
    // of the camera's permission starts the camera (nor does the return check
    // the permission): the scene's money decides first, or the scene is
    // covered and takes no code. The scene starts it again itself.
    void setStartWait(std::function<bool()> wait) { startWait_ = std::move(wait); }
    // The OK of the alert that the camera is refused ends the payment: the
    // scene's hand that ends it asks the money first. Without one, or once
    // the scanner is gone, the payment fails at once.
    void setPersonEnds(std::function<void(const PersonEnding&)> ends) {
        personEnds_ = std::move(ends);
    }
    void didBecomeActive();
    void captureOutputDidOutputMetadataObjects(MetadataOutput* output,
                                               const QList<MetadataObject>& objects,
                                               CaptureConnection* connection) override;
    bool isCaptureRunning() const { return captureSession_.isRunning(); }
    // The host took its window back: nobody can show a code now, nor see
    // what one would do. The camera stops at once, so a frame being read
    // finds it stopped, and it does not start while nobody is at the screen.
    void hostLeft();
    // The preview stops on its last picture, then the session stops.
    void freeze();
    void stopCaptureSession();
    void restartCaptureSession();

    // The rotation handler and the become-active observer (the scene's
    // viewDidLoad step), and their removal on every way out of the scene.
    void startObservingEvents();
    void stopObservingEvents();
    bool isObservingEvents() const { return observingEvents_; }
    // The scene's layout pass: the preview is laid out again with the
    // session stopped, and runs again only when it ran before.
    void viewDidLayoutSubviews();

private:
    void applyGuideConstraints();
    void showCameraOffAlert();

    ScannedTextHook hook_;
    CaptureSession captureSession_;
    void dropPreviewLayer();

    // Shown inside barcodeView, which deletes it when it goes first.
    QPointer<VideoPreviewLayer> previewLayer_;
    CaptureDevice::Ptr captureDevice_;
    CaptureDeviceInput::Ptr input_;
    std::shared_ptr<MetadataOutput> output_;
    NotificationObserver becomeActive_;
    bool startWaits() const { return startWait_ && startWait_(); }
    std::function<bool()> startWait_;
    std::function<void(const PersonEnding&)> personEnds_;
    bool observingEvents_ = false;
};

} // namespace zorv
