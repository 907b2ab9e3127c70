/*
 * Offers a cancel request in two forms, the shorter of which delegates to the longer one.
 */
#pragma once

#include "entities/PmCancelEntity.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"

namespace zorv {

// Cancels an order named by the gateway's order identifier.
class PrCancel : public BrCommunicator {
public:
    void send(const QString& orderID, bool showIndicator, ReplyAction<PmCancelEntity> success,
              ReplyAction<PmCancelEntity> failure);
    // Passes true for showIndicator; the callbacks arrive by value, so moving them on avoids a
    // copy.
    void send(const QString& orderID, ReplyAction<PmCancelEntity> success,
              ReplyAction<PmCancelEntity> failure) {
        send(orderID, true, std::move(success), std::move(failure));
    }
};

} // namespace zorv
