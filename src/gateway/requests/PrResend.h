#pragma once

#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"
#include "model/PmCommonEntity.h"

namespace zorv {

// Mails the receipt of an order again, of the kind the mail type names.
class PrResend : public BrCommunicator {
public:
    const QJsonObject& myparams() const { return params_.json(); }
    void setMyparams(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    // Shows the network wait overlay.
    void send(const QString& email, const QString& orderID, const QString& mailType,
              ReplyAction<PmCommonEntity> success, ReplyAction<PmCommonEntity> failure);

private:
    RequestParameters params_;
};

} // namespace zorv
