#include "scenes/mileage-qr/PsReadQRPayment.h"

#include "entities/PmInquiry.h"
#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmMultiCodePayment.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/PrInquiry.h"
#include "gateway/requests/PrMultiCodePayment.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "model/StringExtension.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/SelectNextScene.h"

namespace zorv {

namespace {

// A wallet reply or an inquiry's order record: the two name their fields alike.
bool isWalletResult(const BmEntity* result) {
    return dynamic_cast<const PmMultiCodePayment*>(result) ||
           dynamic_cast<const PmInquiryOrderInfo*>(result);
}

// The text fields of a paid wallet order copied into the session, after the
// method and source, which are catalogue values.
using TextMember = QString PmTransactionEntity::*;
using CardMember = std::optional<QString> CardFacts::*;
struct TextRow {
    const char* field;
    TextMember text = nullptr;
    CardMember card = nullptr;
};

const TextRow kSuccessCopy[] = {
    {"discountAmount", &PmTransactionEntity::discountAmount},
    {"transactionID", nullptr, &CardFacts::transactionID},
    {"receiptURL", nullptr, &CardFacts::receiptStoredURL},
    {"paymentTime", nullptr, &CardFacts::paymentTime},
    {"resultCode", nullptr, &CardFacts::qlrsResultCode},
    {"centerTradeID", &PmTransactionEntity::centerTradeID},
    // "amount" comes here in the reply's order; it is read apart below.
    {"totalAmount", &PmTransactionEntity::totalAmount},
    {"cardNumberToken", &PmTransactionEntity::cardNumberToken},
    {"centerAcquirerID", &PmTransactionEntity::centerAcquirerID},
    {"centerProcessID", nullptr, &CardFacts::centerProcessId},
    {"centerReferenceCode", &PmTransactionEntity::centerReferenceCode},
    {"centerTransactionType", &PmTransactionEntity::centerTransactionType},
    {"centerTransactionDatetime", &PmTransactionEntity::centerTransactionDatetime},
    {"centerTerminalID", &PmTransactionEntity::centerTerminalID},
    {"centerMerchantID", &PmTransactionEntity::centerMerchantID},
    {"centerMerchantName", &PmTransactionEntity::centerMerchantName},
};

void copyPaidOrder(const BmEntity& result, PmTransactionEntity& session) {
    session.paymentMethod = PaymentMethod::fromCode(result.fieldText("paymentMethodCode"),
                                                    PaymentMethod::Category::Barcode);
    session.paymentSource = PaymentSource::fromCode(result.fieldText("paymentSource"));
    for (const TextRow& row : kSuccessCopy) {
        const QString value = result.fieldText(row.field);
        if (row.text)
            session.*row.text = value;
        else
            session.card.*row.card = value;
    }
    session.card.takeOrderNumber(result.fieldText("orderID"));
    // An amount that is no decimal whole number leaves the one charged.
    const QString amount = result.fieldText("amount");
    bool ok = false;
    const qint64 value = amount.toLongLong(&ok);
    if (!amount.isEmpty() && ok && StringExtension::digitsOnly(amount) == amount)
        session.amount = value;
}

} // namespace

void PsReadQRPayment::viewDidLoad() {
    PsReadQR::viewDidLoad();
    if (amountView)
        amountView->show();
    if (amountTextField)
        amountTextField->setText(QStringLiteral("¥") +
                                 StringExtension::amountFormatted(QString::number(amount)));

    bool fixed = true;
    if (selectedPaymentMethod == PaymentMethod::unknown() ||
        selectedPaymentMethod == PaymentMethod::multiCode()) {
        PmTransactionEntity& session = PmTransactionEntity::instance();
        const PmPaymentConfigEntity& config = PmPaymentConfigEntity::instance();
        selectedPaymentMethod = session.multiCodePaymentMethod;
        QList<PaymentMethod> choices;
        if (config.isMultiCodePaymentAvailable()) {
            choices = {PaymentMethod::unknown()};
            choices += config.multiCodePaymentMethods();
        } else {
            for (const PaymentMethod& method : config.paymentMethods())
                if (method.isBarcode())
                    choices.append(method);
        }
        paymentMethodItems.clear();
        for (const PaymentMethod& method : choices)
            paymentMethodItems.push_back(
                std::make_shared<PsPaymentMethodSelect::Item>(method, false));
        if (paymentMethodItems.empty()) {
            // Nothing to choose from: the gateway tells the wallet from the code.
            selectedPaymentMethod = PaymentMethod::unknown();
        } else {
            fixed = false;
            if (!choices.contains(selectedPaymentMethod))
                selectedPaymentMethod = choices.front();
            paymentMethodItems[choices.indexOf(selectedPaymentMethod)]->checked = true;
        }
    }
    if (buttonPaymentMethod) {
        if (fixed) {
            buttonPaymentMethod->setEnabled(false);
            buttonPaymentMethod->setStyleSheet(
                QStringLiteral("background-color: #AAAAAA; background-image: none;"));
        }
        buttonPaymentMethod->show();
    }
}

void PsReadQRPayment::setupContents() {
    PsReadQR::setupContents();
    if (cardReadLabel)
        cardReadLabel->setText(localizedString("Text_029_1"));
    setPaymentMethodTitle();
}

void PsReadQRPayment::setPaymentMethodTitle() {
    if (buttonPaymentMethod)
        buttonPaymentMethod->setText(
            StringTable::format(localizedString("Button_029_1"), {selectedPaymentMethod.name()}));
}

void PsReadQRPayment::scannedCodeReceived(const QString& code) {
    PsReadQR::scannedCodeReceived(code);
    // The scanner runs again on return to the foreground and may hand the
    // same code over while it is being paid with.
    if (codeInHand_)
        return;
    codeInHand_ = true;

    QPointer<PsReadQRPayment> weak(this);
    ledger().send(PaymentLedger::Ask::NewOrder, "code payment",
                  [this, weak, &code](const MoneyPass& pass) {
                      const PmTransactionEntity& session = PmTransactionEntity::instance();
                      Application::shared().beginIgnoringInteractionEvents();
                      PrMultiCodePayment request;
                      request.paymentMethod = selectedPaymentMethod;
                      // What is charged is the payment's amount, the one the host asked for.
                      request.amount = session.amount;
                      request.orderDescription = session.goodsDescription;
                      request.identityCode = code;
                      request.send(
                          pass,
                          [weak](std::shared_ptr<PmMultiCodePayment> reply) {
                              Application::shared().endIgnoringInteractionEvents();
                              if (weak)
                                  weak->paymentSucceeded(reply.get());
                          },
                          [weak](std::shared_ptr<PmMultiCodePayment> reply) {
                              Application::shared().endIgnoringInteractionEvents();
                              if (weak)
                                  weak->paymentFailed(reply);
                          });
                  });
}

void PsReadQRPayment::restartCaptureSession() {
    PsReadQR::restartCaptureSession();
    codeInHand_ = false;
}

void PsReadQRPayment::paymentSucceeded(const BmEntity* result) {
    ledger().decided();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    if (isWalletResult(result))
        copyPaidOrder(*result, session);
    session.card.cardType.clear();
    stopObservingEvents();
    SelectNextScene::showPaymentSuccess(sceneChanger());
}

void PsReadQRPayment::paymentFailed(const EntityPtr& result) {
    // A lost answer may have taken the money: only the inquiry can tell.
    if (!result) {
        ledger().lost();
        QPointer<PsReadQRPayment> weak(this);
        PpAlertViewController::showEndingAlert(
            std::nullopt, localizedString("Zorv_error_a3"),
            [weak] {
                if (weak)
                    weak->sendInquiry();
            },
            localizedString("kq_t_004"));
        return;
    }
    const QString resultCode = result->fieldText("resultCode");
    QString message = localizedString("connection_error");
    if (result->fieldText("status") == QLatin1String("failure")) {
        message = BrCommunicator::errorMessage(resultCode);
        PmTransactionEntity& session = PmTransactionEntity::instance();
        session.card.qlrsResultCode = resultCode;
        session.card.qlrsMessage = result->fieldText("message");
        session.errorMessage = message;
    }
    // The refusal names its own reply's order, none of a code refused before it.
    PmTransactionEntity::instance().card.orderID.reset();
    storeOrderIdentifiers(result.get());
    // The wallet took nothing: after this code a new code may be paid with;
    // after any other the refusal is the payment's ending.
    if (resultCode == QLatin1String("113")) {
        ledger().anotherAttemptAsked();
        showScanAlertThenRestart(message);
    } else {
        ledger().refused();
        showScanAlertThenFailure(message);
    }
}

void PsReadQRPayment::storeOrderIdentifiers(const BmEntity* record) {
    if (!isWalletResult(record))
        return;
    PmTransactionEntity& session = PmTransactionEntity::instance();
    if (const QString code = record->fieldText("paymentMethodCode"); !code.isEmpty())
        session.paymentMethod = PaymentMethod::fromCode(code, PaymentMethod::Category::Barcode);
    session.card.takeOrderNumber(record->fieldText("orderID"));
    if (const QString transactionID = record->fieldText("transactionID"); !transactionID.isEmpty())
        session.card.transactionID = transactionID;
}

void PsReadQRPayment::sendInquiry() {
    QPointer<PsReadQRPayment> weak(this);
    ledger().send(PaymentLedger::Ask::Inquiry, "code payment inquiry", [weak](const MoneyPass&) {
        PrInquiry().send(
            true,
            [weak](std::shared_ptr<PmInquiry> reply) {
                if (weak)
                    weak->decideOnInquiry(reply);
            },
            [weak](std::shared_ptr<PmInquiry>) {
                if (weak)
                    weak->showRetryDialog();
            });
    });
}

void PsReadQRPayment::decideOnInquiry(const std::shared_ptr<PmInquiry>& reply) {
    if (reply && person().cancelKept() && reply->tookNothing()) {
        // The person cancelled while the inquiry was out, and nothing stands.
        ledger().decided();
        endCancelled();
    } else if (!reply || !reply->orderInfo || reply->isProcessedNotCaptured())
        inquiryFailed(false, reply);
    else if (reply->isCaptured())
        paymentSucceeded(reply->orderInfo.get());
    else
        // Still in process, or a state the gateway did not make plain: the
        // order may yet be paid, so the merchant may ask again.
        showRetryDialog();
}

void PsReadQRPayment::inquiryFailed(bool connectionError,
                                    const std::shared_ptr<PmInquiry>& inquiry) {
    ledger().decided();
    stopObservingEvents();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.card.orderID = ledger().numberInDoubt(session.card.orderID);
    if (connectionError) {
        session.transactionErrorCode = QStringLiteral("9009");
        session.errorMessage = localizedString("connection_error_capture");
    } else {
        session.transactionErrorCode = QStringLiteral("9010");
        session.errorMessage = localizedString("ApplicationError");
        session.isTransactionIncompleteError = true;
        storeOrderIdentifiers(inquiry ? inquiry->orderInfo.get() : nullptr);
    }
    SelectNextScene::showPaymentFailure(sceneChanger());
}

void PsReadQRPayment::showRetryDialog() {
    QPointer<PsReadQRPayment> weak(this);
    PpAlertViewController::showEndingConfirm(
        std::nullopt, localizedString("Zorv_error_a3"), localizedString("kq_t_002"),
        [weak] {
            if (weak)
                weak->sendInquiry();
        },
        localizedString("kq_t_003"),
        [weak] {
            if (weak)
                weak->inquiryFailed(true, nullptr);
        });
}

bool PsReadQRPayment::cameraWaits() const {
    // Beneath the choice nobody shows a code to this scene, and one paid
    // there would answer nowhere the person can see.
    return choiceOpen_ || PsReadQR::cameraWaits();
}

void PsReadQRPayment::onPaymentMethod(QObject*) {
    // The choice is a way off the scene as Back is: its Cancel would answer
    // over the money, and the camera's check on the way back from it would
    // fail the payment before the money's answer.
    if (!person().mayLeave("wallet choice"))
        return;
    stopCaptureSession();
    choiceOpen_ = true;
    QPointer<PsReadQRPayment> weak(this);
    PsPaymentMethodSelect::Builder builder;
    builder.setItems(paymentMethodItems)
        .setCanMultiSelected(false)
        // The choice's Cancel is the scene's: should the money come to decide
        // while the choice is up, the cancel waits for its answer there too.
        .setOnCancel([weak] {
            if (weak)
                weak->onCancel();
        })
        .setOnClosed([weak](const std::vector<std::shared_ptr<PsPaymentMethodSelect::Item>>& items,
                            bool saved) {
            if (!weak)
                return;
            const auto checked = std::find_if(items.begin(), items.end(),
                                              [](const auto& item) { return item->checked; });
            if (saved && checked != items.end()) {
                weak->paymentMethodItems = items;
                weak->selectedPaymentMethod = (*checked)->paymentMethod;
                weak->setPaymentMethodTitle();
                PmTransactionEntity::instance().multiCodePaymentMethod = (*checked)->paymentMethod;
            }
            weak->choiceOpen_ = false;
            weak->restartCaptureSession();
        });
    builder.show(this, BcSceneChangerTransitionStyle::PagingRightToLeft);
}

} // namespace zorv
