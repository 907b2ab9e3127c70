#pragma once

#include "entities/PmResultInqueryEntity.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"

namespace zorv {

// Asks for the result of the order named by an order reference. It is an
// inquiry and goes out as one: it must never cancel the order it asks about.
class PrResultInquiry : public BrCommunicator {
public:
    void send(const QString& orderReferenceID, bool showIndicator,
              ReplyAction<PmResultInqueryEntity> success,
              ReplyAction<PmResultInqueryEntity> failure);
};

} // namespace zorv
