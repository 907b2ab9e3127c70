#pragma once

#include "entities/PmEmvAuthorizeEntity.h"
#include "gateway/BrPayment.h"
#include "gateway/requests/MoneyPass.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"

namespace zorv {

// The online authorisation of a card read by its contact chip. Its advice
// follows later under the order reference this request creates.
class PrEmvAuthorize : public BrPayment {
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
    ZORV_TEXT_PARAMETER(params_, aosa, setAosa)

    // Writing the block also stores its length under "pinLength", as a JSON
    // number (this request is never uploaded).
    QString pinBlock() const { return params_.text(QStringLiteral("pinBlock")); }
    void setPinBlock(const QString& block);
    qint64 pinLength() const { return params_.number(QStringLiteral("pinLength")); }

    void send(const MoneyPass& pass, bool showIndicator, ReplyAction<PmEmvAuthorizeEntity> success,
              ReplyAction<PmEmvAuthorizeEntity> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
