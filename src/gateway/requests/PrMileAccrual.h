#pragma once

#include "entities/PmMileAccrual.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/AnamileDataType.h"
#include "gateway/requests/MoneyPass.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"
#include "model/PaymentMethod.h"

namespace zorv {

// Credits airline miles for a purchase to a membership given by a typed
// number, a two-dimensional code or the member card.
class PrMileAccrual : public BrCommunicator {
public:
    const QJsonObject& myparameters() const { return params_.json(); }
    void setMyparameters(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    // Replaced at sending by a new order reference.
    ZORV_TEXT_PARAMETER(params_, orderReferenceID, setOrderReferenceID)

    // Stored as the method's code.
    PaymentMethod paymentMethodCode() const;
    void setPaymentMethodCode(const PaymentMethod& method);

    ZORV_INTEGER_PARAMETER(params_, amount, setAmount)
    ZORV_TEXT_PARAMETER(params_, orderDescription, setOrderDescription)

    // Stored as the raw value; none for a stored text that names no type.
    std::optional<AnamileDataType> dataType() const;
    void setDataType(AnamileDataType type);

    ZORV_TEXT_PARAMETER(params_, amcNumber, setAmcNumber)
    ZORV_TEXT_PARAMETER(params_, mileageMembershipNo, setMileageMembershipNo)
    ZORV_TEXT_PARAMETER(params_, cardReaderId, setCardReaderId)
    ZORV_TEXT_PARAMETER(params_, stripeData, setStripeData)
    ZORV_TEXT_PARAMETER(params_, ksn, setKsn)
    ZORV_TEXT_PARAMETER(params_, codeData, setCodeData)

    // Shows the network wait overlay.
    void send(const MoneyPass& pass, ReplyAction<PmMileAccrual> success,
              ReplyAction<PmMileAccrual> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
