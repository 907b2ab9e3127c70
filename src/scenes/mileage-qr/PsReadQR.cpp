/*
 * Runs the camera step of a payment, tying a CodeScanner to the life of the scene: observing
 * starts at load, capturing once the scene has appeared, and both end on Back or Cancel. A code
 * only freezes the picture here; PsReadQRPayment overrides the virtual hooks to pay with it. The
 * ledger is shared with person_, so the camera's start and the person's ways off the scene are
 * judged by the same money state.
 */
#include "scenes/mileage-qr/PsReadQR.h"

#include "model/PcLanguageManager.h"
#include "platform/ui/TextFit.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/SelectNextScene.h"

namespace zorv {

// The callbacks go through virtual methods, so a subclass's override receives the code and decides
// whether the camera waits.
PsReadQR::PsReadQR(const QString& nibName)
    : PsPaymentSceneBase(nibName),
      scanner_([this](const QString& code) { scannedCodeReceived(code); }),
      person_(sharedLedger()) {
    // A camera found restricted or denied on the return fails the payment:
    // with money out, that failure would be answered over money the wallet
    // may take. The money's answer comes first; the camera is checked again
    // when the scanner is next started.
    scanner_.setStartWait([this] { return cameraWaits(); });
    scanner_.setPersonEnds([this](const PersonEnding& ending) { personEndsPayment(ending); });
}

// PsReadQRPayment widens this to wait also while its wallet choice is open.
bool PsReadQR::cameraWaits() const {
    return ledger().stands();
}

PsReadQR::~PsReadQR() {
    // Calls the scanner directly: inside a destructor a virtual call would no longer reach a
    // subclass's override.
    scanner_.stopObservingEvents();
}

void PsReadQR::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("buttonBack", buttonBack);
    b.bind("buttonHome", buttonHome);
    b.bind("amountView", amountView);
    b.bind("amountTitleLabel", amountTitleLabel);
    b.bind("amountTextField", amountTextField);
    b.bind("cardReadLabel", cardReadLabel);
    b.bind("buttonPaymentMethod", buttonPaymentMethod);
    b.bind("buttonCancel", buttonCancel);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
    scanner_.bindOutlets(b);
}

void PsReadQR::setupContents() {
    PsPaymentSceneBase::setupContents();
    // Outlets are tested for null, so a layout that lacks one of these simply goes without its
    // text.
    if (titlebarTitle)
        FittedText::setTitle(titlebarTitle, localizedString(QStringLiteral("Title_029")));
    if (amountTitleLabel)
        amountTitleLabel->setText(localizedString(QStringLiteral("Price")));
    if (buttonCancel)
        buttonCancel->setText(localizedString(QStringLiteral("kq_t_005")));
}

void PsReadQR::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    setupReaderStatusIndicator(cardReaderStatusLabel, cardReaderLampLabel);
    scanner_.startObservingEvents();
}

void PsReadQR::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    setupNavigationButtons(buttonCancel, buttonHome, buttonBack);
}

void PsReadQR::viewDidAppear(bool animated) {
    PsPaymentSceneBase::viewDidAppear(animated);
    if (checkCameraAuthorization())
        setupCaptureSession();
}

void PsReadQR::viewDidLayoutSubviews() {
    PsPaymentSceneBase::viewDidLayoutSubviews();
    scanner_.viewDidLayoutSubviews();
}

bool PsReadQR::hostGaveUp() {
    // A code taken is paid with, and its answer ends the payment; the
    // stand-in leaves the scene otherwise.
    scanner_.hostLeft();
    return false;
}

void PsReadQR::scannedCodeReceived(const QString&) {
    // With the session already stopped there is no running picture to freeze, so the call changes
    // nothing.
    if (isCaptureRunning())
        scanner_.freeze();
}

void PsReadQR::showScanAlert(const QString& message, std::function<void()> handler) {
    stopObservingEvents();
    PpAlertViewController::showAlert(std::nullopt, message, std::move(handler),
                                     localizedString(QStringLiteral("kq_t_006")));
}

void PsReadQR::showScanAlertThenFailure(const QString& message) {
    stopObservingEvents();
    // If the scene is gone by the time the alert is answered, the failure is still shown, with a
    // null scene changer. The restart alert below does nothing in that case.
    QPointer<PsReadQR> weak(this);
    PpAlertViewController::showEndingAlert(
        std::nullopt, message,
        [weak] { SelectNextScene::showPaymentFailure(weak ? weak->sceneChanger() : nullptr); },
        localizedString(QStringLiteral("kq_t_006")));
}

void PsReadQR::showScanAlertThenRestart(const QString& message) {
    QPointer<PsReadQR> weak(this);
    showScanAlert(message, [weak] {
        // The virtual call matters: PsReadQRPayment's override also clears its code in hand,
        // without which the next code would be ignored.
        if (weak)
            weak->restartCaptureSession();
    });
}

void PsReadQR::onReturn(QObject*) {
    if (!person_.mayLeave("back"))
        return;
    stopObservingEvents();
    scanner_.captureSession().stopRunning();
    closeScene();
}

void PsReadQR::onGoMainMenu(QObject*) {}

// Empty by default; PsReadQRPayment overrides it to open the wallet choice.
void PsReadQR::onPaymentMethod(QObject*) {}

void PsReadQR::onCancel(QObject*) {
    // A kept Cancel leaves the scene running until the money's answer is known.
    if (person_.keepsCancel())
        return;
    endCancelled();
}

// Does not ask person_ again, because PsReadQRPayment also calls it to carry out a kept Cancel
// once the inquiry shows nothing was taken.
void PsReadQR::endCancelled() {
    stopObservingEvents();
    scanner_.captureSession().stopRunning();
    cancelPayment();
}

} // namespace zorv
