/*
 * Collects the cardholder's signature and settles the payment with it. A submitted signature goes
 * out as EMV advice when the card left EMV data, otherwise as a capture; an accepted answer leads
 * to the success scene, a refusal to the failure scene, and a lost answer to an inquiry that can
 * be repeated until it decides or the user gives up. Return and Stop withdraw the authorisation
 * instead. The ledger is told how each request ended, and the submitted flag keeps a second action
 * from starting while one is running. Practice mode sends nothing.
 */
#include "scenes/card/PsSignature.h"

#include "entities/PmCaptureEntity.h"
#include "entities/PmInquiry.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/PrCapture.h"
#include "gateway/requests/PrInquiry.h"
#include "model/DeviceIdiom.h"
#include "model/ICommonEntity.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextFit.h"
#include "scenes/card/PaymentResultCopy.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "scenes/framework/UIImageExtension.h"
#include "transaction/OrderIssueCancel.h"

#include <QBuffer>
#include <QIcon>
#include <QPixmap>

namespace zorv {

namespace {

// A static inside the function is created on first use, so installing a sender does not depend on
// the start-up order of other files. It is empty until one is set and is shared by all signature
// scenes.
PsSignature::AdviceSender& adviceSender() {
    static PsSignature::AdviceSender sender;
    return sender;
}

// Gives no value when the buffer cannot be opened, encoding fails or nothing was written, so a
// caller that gets a value has actual bytes.
std::optional<QByteArray> pngData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

void PsSignature::setIposAdviceSender(AdviceSender sender) {
    adviceSender() = std::move(sender);
}

void PsSignature::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("buttonClear", buttonClear);
    b.bind("buttonSubmit", buttonSubmit);
    b.bind("buttonCheckMark", buttonCheckMark);
    b.bind("buttonCancel", buttonCancel);
    b.bind("labelAmount", labelAmount);
    b.bind("labelSignatureHint", labelSignatureHint);
    b.bind("canvasView", canvasView);
}

void PsSignature::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    // What lies over the canvas lets every stroke through to it.
    labelSignatureHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto* line = view()->findChild<QWidget*>(QStringLiteral("signLine")))
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Used where a pending callback must still find the scene, as in the withdrawal, whose answer has
// to reach the ledger.
std::shared_ptr<PsSignature> PsSignature::strongSelf() {
    return std::static_pointer_cast<PsSignature>(sharedFromThis());
}

void PsSignature::setCheckBoxStatus(bool checked) {
    checkBoxStatus_ = checked;
    QString name =
        checked ? QStringLiteral("check_signature") : QStringLiteral("check_signature_empty");
    if (isPad())
        name += QStringLiteral("_ipad");
    // A missing image gives an empty icon rather than leaving the old one, which would show the
    // wrong state. The "checked" property is updated regardless.
    const auto image = UIImageExtension::imageFromSdkBundle(name);
    buttonCheckMark->setIcon(image ? QIcon(QPixmap::fromImage(*image)) : QIcon());
    buttonCheckMark->setProperty("checked", checked);
}

void PsSignature::setupContents() {
    PsPaymentSceneBase::setupContents();
    FittedText::setTitle(titlebarTitle, localizedString("Title_009"));
    labelSignatureHint->setText(localizedString("SignHere"));
    labelAmount->setText(StringTable::format(localizedString("IAgreeToPay"),
                                             {PmTransactionEntity::instance().amountText()}));
    buttonSubmit->setText(localizedString("Submit"));
    buttonClear->setText(localizedString("Clear"));
    buttonCancel->setText(localizedString("APP_TR_stop"));
    // The agreement starts ticked each time the texts are set up.
    setCheckBoxStatus(true);
}

void PsSignature::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    // An overlay closing over the scene brings it back: the hint returns
    // only over an empty canvas, never over a signature.
    showHint(!canvasView || canvasView->isBlank());
    // The hint goes at the first touch, not after the stroke is finished, so it does not lie under
    // the signature being drawn.
    addObserver(TouchDrawingView::touchesBeganNotification,
                [this](const QString&, const QVariantMap&) { hideHints(); });
}

void PsSignature::showHint(bool show) {
    labelSignatureHint->setVisible(show);
}

void PsSignature::hideHints() {
    showHint(false);
}

void PsSignature::onClear(QObject*) {
    canvasView->erase();
    showHint(true);
}

void PsSignature::onCheckBox(QObject*) {
    setCheckBoxStatus(!checkBoxStatus());
}

void PsSignature::onSubmit(QObject*) {
    if (submitted_) {
        zlog(LogArea::Scene) << "signature already submitted; tap ignored";
        return;
    }
    // The checks before submitted_ is set only show a message, so the user can tick the box or
    // sign and then tap again.
    if (!checkBoxStatus()) {
        PpAlertViewController::showMessage(localizedString("PleaseAgreeToPay"));
        return;
    }
    // An empty canvas and a failed PNG encoding end alike here: without image bytes there is
    // nothing to send, and the user is asked to sign.
    const std::optional<QImage> image = canvasView->signatureImage();
    const std::optional<QByteArray> png = image ? pngData(*image) : std::nullopt;
    if (!png) {
        PpAlertViewController::showMessage(localizedString("Please_sign"));
        return;
    }
    // Set before anything goes out, since Return and Stop test it too and must not start a
    // withdrawal beside a capture.
    submitted_ = true;
    if (PmTransactionEntity::instance().placticeMode) {
        completePracticeMode();
        return;
    }
    submitSignature(*png);
}

// Stands in for the gateway's answer by writing fixed values to the card record, then goes on to
// the ordinary success scene. A card number that is already known is kept.
void PsSignature::completePracticeMode() {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.card.authorizedCode = QStringLiteral("00");
    session.card.receiptStoredURL = QStringLiteral("dummy URL for Plactice mode");
    session.card.jpo = QStringLiteral("10");
    session.card.orderID = QStringLiteral("plactic");
    if (!session.card.cardNumber)
        session.card.cardNumber = QStringLiteral("000000********00");
    leavePortrait([self = strongSelf()] {
        if (self)
            SelectNextScene::showPaymentSuccess(self->sceneChanger());
    });
}

void PsSignature::submitSignature(const QByteArray& signature) {
    // EMV data in the session marks a payment that is completed by advice; without it the order is
    // captured.
    if (!PmTransactionEntity::instance().card.emvData.isEmpty())
        sendIposAdviceWithSignature(signature);
    else
        sendCapture(signature);
}

void PsSignature::sendCapture(const QByteArray& signature) {
    const auto& orderID = PmTransactionEntity::instance().card.orderID;
    if (!orderID || orderID->isEmpty()) {
        // No order to capture: whether the authorisation went through is
        // for the inquiry by order reference to tell.
        zlog(LogArea::Scene) << "no order to capture; settling by inquiry";
        handleRequestError(nullptr);
        return;
    }
    QPointer<PsSignature> weak(this);
    // The request is built inside the callback because sending needs the pass that the ledger
    // hands over there. The reply handlers hold the scene weakly and do nothing once it has gone.
    const bool sent =
        ledger().send(PaymentLedger::Ask::Capture, "capture", [&](const MoneyPass& pass) {
            PrCapture request;
            request.setOrderID(*orderID);
            request.sendWithSignature(
                pass, signature,
                [weak](std::shared_ptr<PmCaptureEntity> reply) {
                    if (weak)
                        weak->storeResult(reply);
                },
                [weak](std::shared_ptr<PmCaptureEntity> reply) {
                    if (weak)
                        weak->handleRequestError(reply);
                });
        });
    // When the ledger sends nothing, neither handler will ever run, so the submission is taken
    // back here.
    if (!sent)
        withdrawSubmission();
}

void PsSignature::sendIposAdviceWithSignature(const QByteArray& signature) {
    const AdviceSender& sender = adviceSender();
    // With no sender the outcome cannot be settled by advice, and a null reply takes the same path
    // as a lost answer.
    if (!sender) {
        zlog(LogArea::Scene) << "no EMV advice sender installed; settling by inquiry";
        handleRequestError(nullptr);
        return;
    }
    QPointer<PsSignature> weak(this);
    const auto sendAdvice = [&](const MoneyPass& pass) {
        sender(
            pass, signature,
            [weak](EntityPtr reply) {
                if (weak)
                    weak->storeResult(reply);
            },
            [weak](EntityPtr reply) {
                if (weak)
                    weak->handleRequestError(reply);
            });
    };
    if (!ledger().send(PaymentLedger::Ask::Advice, "advice with signature", sendAdvice))
        withdrawSubmission();
}

// Also reached from an inquiry that finds the order captured, so both ways end alike. A null reply
// still counts as success but copies nothing into the session.
void PsSignature::storeResult(const EntityPtr& reply) {
    ledger().decided();
    if (reply)
        PaymentResultCopy::storeSaleResult(*reply, PmTransactionEntity::instance());
    QPointer<PsSignature> weak(this);
    leavePortrait([weak] {
        if (weak && weak->sceneChanger())
            SelectNextScene::showPaymentSuccess(weak->sceneChanger());
    });
}

void PsSignature::handleRequestError(const EntityPtr& reply) {
    // No reply means that the outcome is unknown, not that the payment failed: the ledger is told
    // the answer was lost, and closing the alert starts the inquiry. The alert holds the scene
    // strongly so that the inquiry can still be sent.
    if (!reply) {
        ledger().lost();
        auto self = strongSelf();
        PpAlertViewController::showEndingAlert(
            std::nullopt, localizedString("Zorv_error_a3"),
            [self] {
                if (self)
                    self->sendInquiry();
            },
            localizedString("kq_t_004"));
        return;
    }
    // From here on the gateway did answer, and the answer was a refusal, so no inquiry follows.
    ledger().refused();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // A reply of another type leaves all three strings empty. The status then differs from
    // "failure", and the general connection message is shown.
    const auto* common = dynamic_cast<const ICommonEntity*>(reply.get());
    const QString status = common ? common->status : QString();
    const QString resultCode = common ? common->resultCode : QString();
    const QString message = common ? common->message : QString();
    storeInquiryResult(reply.get());
    session.errorMessage = status == QLatin1String("failure")
                               ? BrCommunicator::errorMessage(resultCode)
                               : localizedString("connection_error");
    QPointer<PsSignature> weak(this);
    PpAlertViewController::showEndingAlert(
        std::nullopt, *session.errorMessage,
        [weak, resultCode, message] {
            // The result code and message are stored when the alert is answered, even if the scene
            // has gone by then; only the move to the failure scene needs it.
            PmTransactionEntity& s = PmTransactionEntity::instance();
            s.card.qlrsResultCode = resultCode;
            s.card.qlrsMessage = message;
            if (weak)
                weak->goToFailure();
        },
        localizedString("kq_t_006"));
}

void PsSignature::storeInquiryResult(const BmEntity* reply) {
    PaymentResultCopy::storeInquiryResult(reply, PmTransactionEntity::instance());
}

// Ends a payment whose capture stayed unconfirmed. If the user gave up asking, code 9009 is set;
// if the inquiry gave no usable order or one not captured, 9010 is set together with the
// incomplete flag, which changes the first message of the failure scene.
void PsSignature::handleCommunicationFailure(bool gaveUp, const std::shared_ptr<PmInquiry>& reply) {
    ledger().decided();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.card.orderID = ledger().numberInDoubt(session.card.orderID);
    if (gaveUp) {
        session.transactionErrorCode = QStringLiteral("9009");
        session.errorMessage = localizedString("connection_error_capture");
    } else {
        session.transactionErrorCode = QStringLiteral("9010");
        session.errorMessage = localizedString("ApplicationError");
        session.isTransactionIncompleteError = true;
        storeInquiryResult(reply ? reply->orderInfo.get() : nullptr);
    }
    goToFailure();
}

// An answer goes to decideOnInquiry, a failed request to the retry alert, whose first choice comes
// back here. The loop ends when an answer decides or the user gives up.
void PsSignature::sendInquiry() {
    QPointer<PsSignature> weak(this);
    ledger().send(PaymentLedger::Ask::Inquiry, "inquiry", [weak](const MoneyPass&) {
        PrInquiry request;
        request.send(
            [weak](std::shared_ptr<PmInquiry> reply) {
                if (weak)
                    weak->decideOnInquiry(reply);
            },
            [weak](std::shared_ptr<PmInquiry>) {
                if (weak)
                    weak->showRetryAlert();
            });
    });
}

void PsSignature::decideOnInquiry(const std::shared_ptr<PmInquiry>& reply) {
    // The missing reply and order must be ruled out first, as the later tests and storeResult read
    // them.
    if (!reply || !reply->orderInfo || reply->isProcessedNotCaptured()) {
        handleCommunicationFailure(false, reply);
    } else if (reply->isCaptured()) {
        storeResult(reply->orderInfo);
    } else {
        // Still in process, or a record that says nothing we know: the
        // order may yet be paid, so the user may ask again.
        showRetryAlert();
    }
}

void PsSignature::showRetryAlert() {
    QPointer<PsSignature> weak(this);
    PpAlertViewController::showEndingConfirm(
        std::nullopt, localizedString("Zorv_error_a3"), localizedString("kq_t_002"),
        [weak] {
            if (weak)
                weak->sendInquiry();
        },
        localizedString("kq_t_003"),
        [weak] {
            if (weak)
                weak->handleCommunicationFailure(true, nullptr);
        });
}

// The follow-up step is handed to the orientation request rather than run right after it, so each
// way out of this scene goes through portrait.
void PsSignature::leavePortrait(std::function<void()> next) {
    requestOrientation(InterfaceOrientation::Portrait, std::move(next));
}

void PsSignature::goToFailure() {
    leavePortrait([self = strongSelf()] {
        if (self)
            SelectNextScene::showPaymentFailure(self->sceneChanger());
    });
}

void PsSignature::onReturn(QObject*) {
    if (PcAlertControllerManager::isShowingAlert() || submitted_)
        return;
    // Money still held must be released before the scene closes, or the authorisation would
    // outlive the payment the user backed out of. Practice mode holds none and closes directly.
    if (ledger().money() == PaymentLedger::Money::Held &&
        !PmTransactionEntity::instance().placticeMode)
        return withdrawThenReturn();
    QPointer<PsSignature> weak(this);
    leavePortrait([weak] {
        if (weak)
            weak->closeScene();
    });
}

void PsSignature::withdrawThenReturn() {
    // Blocks Submit, Stop and a second Return while the withdrawal is out.
    submitted_ = true;
    auto self = strongSelf();
    ledger().send(PaymentLedger::Ask::Withdrawal, "withdrawal on return", [self](const MoneyPass&) {
        sendOrderIssueCancel([self](bool terminated,
                                    const std::shared_ptr<PmOrderIssueCancelEntity>& reply) {
            if (!self)
                return;
            // A withdrawal that did not go through may leave the order standing, so the scene does
            // not simply return: the doubt is recorded with the gateway's reason, if it gave one,
            // and the failure scene shows it.
            if (!terminated) {
                self->ledger().decided();
                recordOrderMayStand(
                    QStringLiteral("9010"),
                    BrCommunicator::errorMessage(reply ? std::optional<QString>(reply->resultCode)
                                                       : std::nullopt));
                return self->goToFailure();
            }
            // The ledger learns that nothing was taken before the submission is taken back and the
            // scene closes.
            self->ledger().nothingTaken();
            self->withdrawSubmission();
            self->leavePortrait([self] { self->closeScene(); });
        });
    });
}

void PsSignature::onCancel(QObject*) {
    if (PcAlertControllerManager::isShowingAlert() || submitted_)
        return;
    submitted_ = true;
    // Practice mode has no order at the gateway, so Stop leads to the failure scene without a
    // request.
    if (PmTransactionEntity::instance().placticeMode) {
        goToFailure();
        return;
    }
    auto self = strongSelf();
    if (!ledger().stands()) {
        // Nothing authorised (a UnionPay swipe before its own payment): no
        // money to withdraw, but the gateway is told that the order reference
        // issued for it is closed. Whatever it answers, the payment is
        // cancelled.
        ledger().decided();
        sendOrderIssueCancel([self](bool, const std::shared_ptr<PmOrderIssueCancelEntity>&) {
            PmTransactionEntity& session = PmTransactionEntity::instance();
            session.transactionErrorCode = QStringLiteral("9010");
            session.errorMessage = localizedString("TransactionCanceled");
            if (self)
                self->goToFailure();
        });
        return;
    }
    // Only an approved order can stand behind a failed withdrawal: before a
    // UnionPay swipe's payment nothing was approved.
    const auto& orderID = PmTransactionEntity::instance().card.orderID;
    // Worked out before the request and copied into the callbacks, so the decision rests on the
    // order as it was when Stop was tapped.
    const bool orderApproved = orderID && !orderID->isEmpty();
    const auto withdraw = [self, orderApproved](const MoneyPass&) {
        sendOrderIssueCancel(
            [self, orderApproved](bool terminated,
                                  const std::shared_ptr<PmOrderIssueCancelEntity>& reply) {
                // Withdrawn or not, the payment ends here.
                if (self)
                    self->ledger().decided();
                // A failed withdrawal with no order number still counts as a plain cancellation.
                // Only a failed withdrawal with an order number is recorded as one that may stand.
                if (terminated || !orderApproved) {
                    PmTransactionEntity& session = PmTransactionEntity::instance();
                    session.transactionErrorCode = QStringLiteral("9010");
                    session.errorMessage = localizedString("TransactionCanceled");
                } else {
                    // The order may stand: say so, with the gateway's reason.
                    recordOrderMayStand(
                        QStringLiteral("9010"),
                        BrCommunicator::errorMessage(
                            reply ? std::optional<QString>(reply->resultCode) : std::nullopt));
                }
                if (self)
                    self->goToFailure();
            });
    };
    if (!ledger().send(PaymentLedger::Ask::Withdrawal, "withdrawal on cancel", withdraw)) {
        // Its answer decides: a request of its own is out, or the payment's
        // ending is fixed already.
        submitted_ = false;
    }
}

} // namespace zorv
