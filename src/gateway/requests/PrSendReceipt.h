#pragma once

#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"
#include "model/PmCommonEntity.h"

namespace zorv {

// Mails the receipt of an order. The public receipt operation uses PrResend.
class PrSendReceipt : public BrCommunicator {
public:
    const QJsonObject& myparams() const { return params_.json(); }
    void setMyparams(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    // Shows the network wait overlay.
    void send(const QString& email, const QString& orderID, ReplyAction<PmCommonEntity> success,
              ReplyAction<PmCommonEntity> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
