#pragma once

#include "entities/PmCaptureEntity.h"
#include "gateway/BrPayment.h"
#include "gateway/requests/MoneyPass.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"

namespace zorv {

// Captures a sale the gateway has authorised, named by its order identifier,
// with the customer's signature image when there is one.
class PrCapture : public BrPayment {
public:
    const QJsonObject& myParams() const { return params_.json(); }
    void setMyParams(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    ZORV_TEXT_PARAMETER(params_, firstPaymentPeriod, setFirstPaymentPeriod)
    ZORV_TEXT_PARAMETER(params_, bonusFirstPaymentPeriod, setBonusFirstPaymentPeriod)
    ZORV_TEXT_PARAMETER(params_, orderID, setOrderID)

    // Uploads with the image, marked "signExist" "1"; without an image (null
    // or no bytes) it sends as send() does.
    void sendWithSignature(const MoneyPass& pass, const QByteArray& signData,
                           ReplyAction<PmCaptureEntity> success,
                           ReplyAction<PmCaptureEntity> failure);
    // Marked "signExist" "0"; shows the network wait overlay.
    void send(const MoneyPass& pass, ReplyAction<PmCaptureEntity> success,
              ReplyAction<PmCaptureEntity> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
