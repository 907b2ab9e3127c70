#pragma once

#include "entities/PmFastPayment.h"
#include "gateway/BrPayment.h"
#include "gateway/requests/CardStripeConditionCode.h"
#include "gateway/requests/MoneyPass.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"

namespace zorv {

// A card payment read by magnetic stripe, authorised (and captured) in one
// step, plain or with the customer's signature image. Every value it stores
// is a text, as the signature upload needs.
class PrFastPayment : public BrPayment {
public:
    const QJsonObject& myparameters() const { return params_.json(); }
    void setMyparameters(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    // Replaced at sending by a new order reference.
    ZORV_TEXT_PARAMETER(params_, orderReferenceID, setOrderReferenceID)
    ZORV_TEXT_PARAMETER(params_, cardReaderId, setCardReaderId)
    ZORV_INTEGER_PARAMETER(params_, amount, setAmount)
    ZORV_TEXT_PARAMETER(params_, orderDescription, setOrderDescription)
    ZORV_TEXT_PARAMETER(params_, jpo, setJpo)
    ZORV_TEXT_PARAMETER(params_, firstPaymentPeriod, setFirstPaymentPeriod)
    ZORV_TEXT_PARAMETER(params_, bonusFirstPaymentPeriod, setBonusFirstPaymentPeriod)
    ZORV_FLAG_PARAMETER(params_, withCapture, setWithCapture)
    ZORV_FLAG_PARAMETER(params_, captureFlag, setCaptureFlag)

    // NotStripe while the key is absent; writing NotStripe removes it.
    CardStripeConditionCode chipConditionCode() const;
    void setChipConditionCode(CardStripeConditionCode code);

    // Writing the block also stores its length under "pinLength", as text.
    QString pinBlock() const { return params_.text(QStringLiteral("pinBlock")); }
    void setPinBlock(const QString& block);
    QString pinLength() const { return params_.text(QStringLiteral("pinLength")); }

    ZORV_TEXT_PARAMETER(params_, stripeData, setStripeData)
    ZORV_TEXT_PARAMETER(params_, ksn, setKsn)

    // Shows the network wait overlay; "captureFlag" defaults to "1".
    void send(const MoneyPass& pass, ReplyAction<PmFastPayment> success,
              ReplyAction<PmFastPayment> failure);
    // Uploads with the image, marked "signExist" "1"; without an image (null
    // or no bytes) it sends exactly as send() does.
    void sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                           ReplyAction<PmFastPayment> success, ReplyAction<PmFastPayment> failure);

    // The payment-method code both paths send for the payment in progress.
    static QString paymentMethodCodeForSale();

private:
    void stampSale();

    RequestParameters params_;
};

} // namespace zorv
