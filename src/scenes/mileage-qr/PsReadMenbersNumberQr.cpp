/*
 * Takes a member code from the camera and turns it into a mileage accrual request, or goes
 * straight to the result when no accrual is to be sent. The scanner hands codes to
 * handleScannedCode, which raises finishPayment and freezes the picture; a retry alert leads to
 * restartCaptureSession, which lowers the flag again. The camera starts when the scene appears and
 * stops while another scene covers it, with covered_ remembering that state between scene changes.
 * The ledger holds back camera starts, and person() is asked before Back or Cancel acts.
 */
#include "scenes/mileage-qr/PsReadMenbersNumberQr.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/TextFit.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "transaction/PcTransactionObj.h"

namespace zorv {

// The scanner callbacks hold a bare this because the scene owns the scanner, which is destroyed
// with it.
PsReadMenbersNumberQr::PsReadMenbersNumberQr(const QString& nibName)
    : MemberNumberScene(nibName),
      scanner_(std::make_unique<CodeScanner>([this](const QString& code) {
          // Only the scene on screen takes a code.
          if (isActiveScene())
              handleScannedCode(code);
      })) {
    // A camera found restricted or denied on the return fails the payment:
    // with the accrual out, that failure would be answered over miles the
    // gateway may credit. The accrual's answer comes first.
    scanner_->setStartWait([this] { return ledger().stands(); });
    scanner_->setPersonEnds([this](const PersonEnding& ending) { personEndsPayment(ending); });
}

PsReadMenbersNumberQr::~PsReadMenbersNumberQr() {
    // Covers a scene destroyed while still connected; on an empty connection handle the call does
    // nothing.
    disconnect(changerConnection_);
}

void PsReadMenbersNumberQr::bindOutlets(OutletBinder& b) {
    scanner_->bindOutlets(b);
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("cardReadLabel", cardReadLabel);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
    b.bind("buttonManualInput", buttonManualInput);
    b.bind("buttonCancel", buttonCancel);
    b.bind("buttonHome", buttonHome);
    b.bind("buttonBack", buttonBack);
    b.bind("buttonCardRead", buttonCardRead);
}

void PsReadMenbersNumberQr::viewDidLoad() {
    MemberNumberScene::viewDidLoad();
    setupReaderStatusIndicator(cardReaderStatusLabel, cardReaderLampLabel);
    scanner_->startObservingEvents();
    // Copied once at load: handleScannedCode tests this copy, so a later change of the session's
    // flag does not reach this scene, whereas the payment method is read afresh for each code.
    placticeMode = PmTransactionEntity::instance().placticeMode;
    // The reader's version can arrive after the scene is up, so the card button is judged again
    // then, for the MP200 alone.
    observeReaderVersion([this] {
        if (PcSystemConfig::cardReaderType() == CardReaderType::MP200)
            enableCardButton();
    });
}

void PsReadMenbersNumberQr::setupContents() {
    MemberNumberScene::setupContents();
    FittedText::setTitle(titlebarTitle, localizedString("Title_052"));
    cardReadLabel->setText(localizedString("Text_053_1"));
    buttonCancel->setText(localizedString("kq_t_005"));
    buttonCardRead->setText(localizedString("Button_053_1"));
    buttonManualInput->setText(localizedString("Button_052_2"));
}

void PsReadMenbersNumberQr::viewWillAppear(bool animated) {
    MemberNumberScene::viewWillAppear(animated);
    setupMemberNavigation(buttonCancel, buttonHome, buttonBack);
    enableCardButton();
}

void PsReadMenbersNumberQr::enableCardButton() {
    buttonCardRead->setEnabled(canReadMemberCard());
}

void PsReadMenbersNumberQr::viewDidAppear(bool animated) {
    MemberNumberScene::viewDidAppear(animated);
    // The connection handle is tested so that appearing twice without disappearing does not
    // connect twice and run activeSceneChanged twice per change.
    if (BcSceneChangerController* changer = sceneChanger(); changer && !changerConnection_) {
        // The weak pointer keeps the connection from prolonging the scene's life. shared_from_this
        // needs the scene to be held by a shared_ptr already, which rules this step out in the
        // constructor.
        const std::weak_ptr<PsReadMenbersNumberQr> weak =
            std::static_pointer_cast<PsReadMenbersNumberQr>(shared_from_this());
        changerConnection_ = connect(changer, &BcSceneChangerController::activeSceneChanged, this,
                                     [weak](ViewController*) {
                                         if (const auto scene = weak.lock())
                                             scene->activeSceneChanged();
                                     });
    }
    if (scanner_->checkCameraAuthorization())
        scanner_->setupCaptureSession();
}

void PsReadMenbersNumberQr::viewWillDisappear(bool animated) {
    MemberNumberScene::viewWillDisappear(animated);
    disconnect(changerConnection_);
    // An empty handle lets the next viewDidAppear connect again.
    changerConnection_ = {};
}

void PsReadMenbersNumberQr::viewDidLayoutSubviews() {
    MemberNumberScene::viewDidLayoutSubviews();
    // A covered camera stays off whatever the layout does.
    if (!covered_)
        scanner_->viewDidLayoutSubviews();
}

// Acts on the change between covered and uncovered, not on each signal. Another scene on top stops
// the camera and sets covered_; a second signal while still beneath finds covered_ true and stops
// nothing more; the return clears covered_ and may start the camera; a further signal on screen
// leaves at the covered_ test.
void PsReadMenbersNumberQr::activeSceneChanged() {
    // The wait overlay of the request keeps the camera frozen as it is.
    if (isNetworkOverlayShown())
        return;
    if (!isActiveScene()) {
        if (!covered_ && scanner_->isCaptureRunning())
            scanner_->stopCaptureSession();
        covered_ = true;
        return;
    }
    if (!covered_)
        return;
    covered_ = false;
    // finishPayment is tested first: with a code already taken the camera stays off, and its
    // permission, whose refusal can fail the payment, is not even checked.
    if (!finishPayment && scanner_->checkCameraAuthorization())
        scanner_->setupCaptureSession();
}

// An absent code is dropped without raising the flag, so the next real one is still taken.
void PsReadMenbersNumberQr::handleScannedCode(const std::optional<QString>& code) {
    if (!code || finishPayment)
        return;
    // Raised before the freeze and the request, so a code delivered during either is already
    // refused.
    finishPayment = true;
    scanner_->freeze();
    if (PmTransactionEntity::instance().paymentMethod == PaymentMethod::anaMileage() &&
        !placticeMode) {
        requestMileAccrual(*code);
        return;
    }
    // Practice credits no miles.
    showAccrualResult();
}

// The code is captured by value, so the send does not depend on the caller's string. The pass
// comes from requestAccrual and goes on with the request, as do the two reply actions.
void PsReadMenbersNumberQr::requestMileAccrual(const QString& code) {
    requestAccrual([this, code](const MoneyPass& pass, ReplyAction approval, ReplyAction failure) {
        PcTransactionObj().sendMileAccrualByQr(pass, orderReferenceId, amount, goodsDescription,
                                               code, approval, failure);
    });
}

void PsReadMenbersNumberQr::showRescanAlert(const QString& message) {
    // The handler holds a strong pointer, so the scene lives at least as long as the alert's
    // handler and the restart has a scene to act on.
    const auto self = std::static_pointer_cast<PsReadMenbersNumberQr>(shared_from_this());
    PpAlertViewController::showAlert(
        std::nullopt, message, [self] { self->restartCaptureSession(); },
        localizedString("kq_t_006"));
}

void PsReadMenbersNumberQr::restartCaptureSession() {
    scanner_->stopCaptureSession();
    if (scanner_->checkCameraAuthorization())
        scanner_->setupCaptureSession();
    // Lowered last, so a code arriving during the stop and start is still ignored. It is lowered
    // even when the camera may not start.
    finishPayment = false;
}

void PsReadMenbersNumberQr::stopObservingEvents() {
    MemberNumberScene::stopObservingEvents();
    scanner_->stopObservingEvents();
}

bool PsReadMenbersNumberQr::hostGaveUp() {
    // A member number taken is accrued, and its answer ends the payment; the
    // stand-in leaves the scene otherwise.
    scanner_->hostLeft();
    return false;
}

void PsReadMenbersNumberQr::changeCardRead(QObject*) {
    switchTo(Kind::Card);
}

void PsReadMenbersNumberQr::changeInput(QObject*) {
    switchTo(Kind::Manual);
}

// Back closes the scene without cancelling the payment. When person() refuses, observers, camera
// and scene all stay as they are.
void PsReadMenbersNumberQr::onReturn(QObject*) {
    if (!person().mayLeave("back"))
        return;
    stopObservingEvents();
    scanner_->captureSession().stopRunning();
    closeScene();
}

void PsReadMenbersNumberQr::onCancel(QObject*) {
    // A true answer means the cancel is kept, so nothing is stopped here and the scene stays up.
    if (person().keepsCancel())
        return;
    endCancelled();
}

// The camera is stopped before the base ends the payment, so it does not run on through the
// ending.
void PsReadMenbersNumberQr::endCancelled() {
    scanner_->captureSession().stopRunning();
    MemberNumberScene::endCancelled();
}

} // namespace zorv
