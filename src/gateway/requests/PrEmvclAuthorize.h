#pragma once

#include "entities/PmEmvclAuthorizeEntity.h"
#include "gateway/BrPayment.h"
#include "gateway/requests/MoneyPass.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"

namespace zorv {

// The online authorisation of a contactless card payment.
class PrEmvclAuthorize : public BrPayment {
public:
    const QJsonObject& myparameters() const { return params_.json(); }
    void setMyparameters(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    // Replaced at sending by a new order reference.
    ZORV_TEXT_PARAMETER(params_, orderReferenceID, setOrderReferenceID)
    ZORV_TEXT_PARAMETER(params_, paymentMethodCode, setPaymentMethodCode)
    ZORV_TEXT_PARAMETER(params_, cardReaderId, setCardReaderId)
    ZORV_INTEGER_PARAMETER(params_, amount, setAmount)
    ZORV_TEXT_PARAMETER(params_, orderDescription, setOrderDescription)
    ZORV_TEXT_PARAMETER(params_, jpo, setJpo)
    ZORV_TEXT_PARAMETER(params_, emvData, setEmvData)
    ZORV_TEXT_PARAMETER(params_, ksn, setKsn)
    ZORV_TEXT_PARAMETER(params_, firstPaymentPeriod, setFirstPaymentPeriod)
    ZORV_TEXT_PARAMETER(params_, bonusFirstPaymentPeriod, setBonusFirstPaymentPeriod)
    ZORV_TEXT_PARAMETER(params_, aosa, setAosa)

    // Writing the block also stores its length under "pinLength", as a JSON
    // number.
    QString pinBlock() const { return params_.text(QStringLiteral("pinBlock")); }
    void setPinBlock(const QString& block);
    qint64 pinLength() const { return params_.number(QStringLiteral("pinLength")); }

    ZORV_FLAG_PARAMETER(params_, withCapture, setWithCapture)
    // An online transaction: "10" for true, "11" for false.
    bool dataType() const;
    void setDataType(bool online);

    // Marked "signExist" "0".
    void send(const MoneyPass& pass, bool showIndicator,
              ReplyAction<PmEmvclAuthorizeEntity> success,
              ReplyAction<PmEmvclAuthorizeEntity> failure);
    void send(const MoneyPass& pass, ReplyAction<PmEmvclAuthorizeEntity> success,
              ReplyAction<PmEmvclAuthorizeEntity> failure) {
        send(pass, true, std::move(success), std::move(failure));
    }
    // Uploads with the image, marked "signExist" "1"; without an image (null
    // or no bytes) it sends as send() does with the overlay shown.
    void sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                           ReplyAction<PmEmvclAuthorizeEntity> success,
                           ReplyAction<PmEmvclAuthorizeEntity> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
