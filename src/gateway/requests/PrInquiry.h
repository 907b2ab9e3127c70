#pragma once

#include "entities/PmInquiry.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"

namespace zorv {

// Asks the gateway for the state of the current payment's order, named by
// its order reference, when an earlier answer is in doubt.
class PrInquiry : public BrCommunicator {
public:
    void send(bool showIndicator, ReplyAction<PmInquiry> success, ReplyAction<PmInquiry> failure);
    void send(ReplyAction<PmInquiry> success, ReplyAction<PmInquiry> failure) {
        send(true, std::move(success), std::move(failure));
    }

    // The body of an inquiry for one order reference.
    static QJsonObject inquiryParameters(const QString& orderReferenceID);
};

} // namespace zorv
