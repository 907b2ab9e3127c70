#pragma once

#include "entities/PmEmvAdviceEntity.h"
#include "gateway/BrPayment.h"
#include "gateway/requests/MoneyPass.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"

namespace zorv {

// The final EMV data of a chip payment, sent under the order reference of its
// authorisation, plain or with the customer's signature image. Every value it
// stores is a text, as the signature upload needs.
class PrEmvAdvice : public BrPayment {
public:
    const QJsonObject& myparameters() const { return params_.json(); }
    void setMyparameters(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    ZORV_TEXT_PARAMETER(params_, paymentMethodCode, setPaymentMethodCode)
    ZORV_TEXT_PARAMETER(params_, orderID, setOrderID)
    // Set again at sending from the payment's current order reference.
    ZORV_TEXT_PARAMETER(params_, orderReferenceID, setOrderReferenceID)
    ZORV_TEXT_PARAMETER(params_, cardReaderId, setCardReaderId)
    ZORV_INTEGER_PARAMETER(params_, amount, setAmount)
    ZORV_TEXT_PARAMETER(params_, orderDescription, setOrderDescription)
    ZORV_TEXT_PARAMETER(params_, jpo, setJpo)
    ZORV_TEXT_PARAMETER(params_, firstPaymentPeriod, setFirstPaymentPeriod)
    ZORV_TEXT_PARAMETER(params_, bonusFirstPaymentPeriod, setBonusFirstPaymentPeriod)
    ZORV_TEXT_PARAMETER(params_, aosa, setAosa)
    ZORV_FLAG_PARAMETER(params_, withCapture, setWithCapture)
    ZORV_TEXT_PARAMETER(params_, emvData, setEmvData)
    ZORV_TEXT_PARAMETER(params_, ksn, setKsn)

    // Uploads with the image, marked "signExist" "1"; without an image (null
    // or no bytes) it sends as send() does with the overlay shown.
    void sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                           ReplyAction<PmEmvAdviceEntity> success,
                           ReplyAction<PmEmvAdviceEntity> failure);
    // Marked "signExist" "0".
    void send(const MoneyPass& pass, bool showIndicator, ReplyAction<PmEmvAdviceEntity> success,
              ReplyAction<PmEmvAdviceEntity> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
