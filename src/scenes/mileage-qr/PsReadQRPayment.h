#pragma once

#include "model/BmEntity.h"
#include "model/PaymentMethod.h"
#include "scenes/mileage-qr/PsReadQR.h"
#include "scenes/payment/PsPaymentMethodSelect.h"

#include <memory>
#include <vector>

namespace zorv {

class PmInquiry;

// Takes a wallet payment: the first code read becomes the identity code of
// one multi-code payment for the payment's amount, with the wallet the merchant
// picked or, left open, the one the gateway tells from the code. A payment
// without answer is settled by asking the gateway about its order, as often
// as the merchant wants. The scene has no practice variant: it pays the same
// way whatever the session's practice flag says.
class PsReadQRPayment : public PsReadQR {
    Q_OBJECT
public:
    explicit PsReadQRPayment(const QString& nibName = QStringLiteral("PsReadQr"))
        : PsReadQR(nibName) {}

    PaymentMethod selectedPaymentMethod = PaymentMethod::unknown();
    // Whole yen, as shown; the charge is the payment session's amount, which
    // the scene is opened with.
    qint64 amount = 0;
    std::vector<std::shared_ptr<PsPaymentMethodSelect::Item>> paymentMethodItems;

    // A code is being paid with; cleared when the scanner restarts.
    bool isCodeInHand() const { return codeInHand_; }

    virtual void paymentSucceeded(const BmEntity* result);
    virtual void paymentFailed(const EntityPtr& result);
    virtual void storeOrderIdentifiers(const BmEntity* record);
    virtual void inquiryFailed(bool connectionError, const std::shared_ptr<PmInquiry>& inquiry);
    virtual void sendInquiry();
    virtual void showRetryDialog();

    void viewDidLoad() override;
    void setupContents() override;
    void scannedCodeReceived(const QString& code) override;
    void restartCaptureSession() override;

public slots:
    void onPaymentMethod(QObject* sender = nullptr) override;

protected:
    bool cameraWaits() const override;

private:
    void decideOnInquiry(const std::shared_ptr<PmInquiry>& reply);
    void setPaymentMethodTitle();

    bool codeInHand_ = false;
    // From the tap on the payment-method button until the choice closes.
    bool choiceOpen_ = false;
};

} // namespace zorv
