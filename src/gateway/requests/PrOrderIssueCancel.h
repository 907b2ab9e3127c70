#pragma once

#include "entities/PmOrderIssueCancelEntity.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"
#include "gateway/requests/RequestParameters.h"

namespace zorv {

// Ends the order issued for an order reference of the library, when the
// customer cancels at the signature.
class PrOrderIssueCancel : public BrCommunicator {
public:
    const QJsonObject& myparameters() const { return params_.json(); }
    void setMyparameters(QJsonObject parameters) { params_.setJson(std::move(parameters)); }

    void send(const QString& orderReferenceID, bool showIndicator,
              ReplyAction<PmOrderIssueCancelEntity> success,
              ReplyAction<PmOrderIssueCancelEntity> failure);
    void send(const QString& orderReferenceID, ReplyAction<PmOrderIssueCancelEntity> success,
              ReplyAction<PmOrderIssueCancelEntity> failure) {
        send(orderReferenceID, true, std::move(success), std::move(failure));
    }

private:
    RequestParameters params_;
};

} // namespace zorv
