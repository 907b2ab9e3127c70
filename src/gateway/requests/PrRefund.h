#pragma once

#include "entities/PmRefundEntity.h"
#include "gateway/BrPayment.h"
#include "gateway/requests/ReplyActions.h"

namespace zorv {

// Refunds a completed sale named by the gateway's order identifier.
class PrRefund : public BrPayment {
public:
    QString pinBlock;        // sent as "pinBlock", its length as the number "pinLength"
    QString cardStripeData;  // sent as "stripeData"
    QString keySerialNumber; // sent as "ksn"

    // Shows the network wait overlay. The body is taken from the fields now:
    // changing them afterwards does not change what was sent.
    void send(const QString& orderID, ReplyAction<PmRefundEntity> success,
              ReplyAction<PmRefundEntity> failure);
};

} // namespace zorv
