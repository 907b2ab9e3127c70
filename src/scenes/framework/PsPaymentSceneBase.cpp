/*
 * Gives the payment scenes their common behaviour: navigation buttons, messages, keyboard
 * observers and the ways a payment ends without success. An ending chosen by a person is offered
 * to a running reading first, then held back if the ledger stands, and only then carried out.
 * Leaving a scene unattended takes another path, through the application container, which settles
 * the reader before the payment is marked as cancelled.
 */
#include "scenes/framework/PsPaymentSceneBase.h"

#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpMessageToastView.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"

namespace zorv {

void PsPaymentSceneBase::setupReaderStatusIndicator(QLabel* caption, QLabel* lamp) {
    // Only the first call counts; labels passed later are ignored.
    if (!readerStatusIndicator_)
        readerStatusIndicator_ = std::make_unique<PpCardReaderStatus>(caption, lamp);
}

void PsPaymentSceneBase::setupNavigationButtons(QAbstractButton* cancel, QAbstractButton* home,
                                                QAbstractButton* back) {
    auto show = [](QAbstractButton* button, bool shown) {
        if (!button)
            return;
        button->setVisible(shown);
        button->setEnabled(shown);
    };
    show(cancel, true);
    show(home, false);
    // The root scene has nothing to go back to. Hidden buttons are also disabled, and a scene may
    // pass null for one it lacks.
    show(back, !isRootScene());
}

bool PsPaymentSceneBase::showToast(const QString& message) {
    PpMessageToastView::showMessage(message, view());
    // The result is false whatever the message, so a failed check can show its toast and return in
    // one statement.
    return false;
}

void PsPaymentSceneBase::showConnectionError(const std::optional<QString>& status,
                                             const QString& resultCode,
                                             std::function<void()> handler) {
    // An absent status compares unequal to "failure", so it gets the general connection text and
    // the result code is not looked at.
    const QString message = status == QStringLiteral("failure")
                                ? BrCommunicator::errorMessage(resultCode)
                                : localizedString(QStringLiteral("connection_error"));
    if (!handler)
        PpAlertViewController::showMessage(message);
    else
        PpAlertViewController::showAlert(std::nullopt, message, std::move(handler),
                                         localizedString(QStringLiteral("kq_t_006")));
}

namespace {
void markCancelled() {
    PmTransactionEntity::instance().sdkPaymentFinishStatus.set(
        SdkPaymentProgresses::rawValue(SdkPaymentProgress::Cancel));
}
} // namespace

void PsPaymentSceneBase::cancelPayment() {
    markCancelled();
}

// The order matters: a reading that takes the ending finishes it by itself, and a standing ledger
// means the money's own outcome must answer, so the person's choice is then only logged. Running
// it regardless could report a cancellation over money already in motion.
void PsPaymentSceneBase::personEndsPayment(const PersonEnding& ending) {
    if (readingTakesEnding(ending))
        return;
    if (ledger().stands()) {
        zlog(LogArea::Scene) << "the person's ending" << ending.name() << "with the money at"
                             << PaymentLedger::nameOf(ledger().money())
                             << "and nothing waiting for it: the money's ending answers";
        return;
    }
    runPersonEnding(ending);
}

void PsPaymentSceneBase::runPersonEnding(const PersonEnding& ending) {
    switch (ending.way) {
    case PersonEnding::Way::Cancelled:
        return cancelPayment();
    case PersonEnding::Way::FailureScene:
        // Stored before the failure scene is requested, so that the scene finds the reason in
        // place.
        ending.storeFailure();
        return SelectNextScene::showPaymentFailure(sceneChanger());
    case PersonEnding::Way::FailsAtOnce:
        return ending.failAtOnce();
    }
}

// With a container, the mark is set as the abort's completion, after any session reset there; on a
// card-reading scene that may be only once the reader has been reset. Without a container there is
// no reader side to end here, and the mark is set at once.
void PsPaymentSceneBase::leaveUnattended() {
    if (PsApplicationViewController* container = PsApplicationViewController::current())
        container->abortTransaction(this, markCancelled);
    else
        markCancelled();
}

void PsPaymentSceneBase::viewWillAppear(bool animated) {
    BsSceneBase::viewWillAppear(animated);
    // Registered at each appearance; the base drops them at disappearance.
    addObserver(Application::keyboardWillShowNotification,
                [this](const QString&, const QVariantMap& info) { keyboardWillShow(info); });
    // Both observers capture this scene, so they rely on being dropped when it disappears.
    addObserver(Application::keyboardWillHideNotification,
                [this](const QString&, const QVariantMap& info) { keyboardWillHide(info); });
}

} // namespace zorv
