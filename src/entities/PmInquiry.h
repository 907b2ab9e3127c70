#pragma once

#include "entities/PmInquiryOrderInfo.h"
#include "model/BmEntity.h"

namespace zorv {

// The reply to the order inquiry that settles an order in doubt. Every reader
// tests, in this order: no order record or isProcessedNotCaptured (not paid),
// isCaptured (paid), isInProcess (ask again), isAnswerInDoubt (treat as no
// answer). Exactly one of these roads applies to any reply.
class PmInquiry : public BmEntity {
    ZORV_ENTITY(PmInquiry)
public:
    QString status;
    QString resultCode;
    QString message;
    QString txnVersion;
    std::shared_ptr<PmInquiryOrderInfo> orderInfo; // absent until a reply brings one
    bool needsRefresh = false;

    // Processing has ended ("00") and the order is captured.
    bool isCaptured() const;
    // Processing has ended and the order is neither captured nor still initial.
    bool isProcessedNotCaptured() const;
    // Processing is under way ("01"), or the order is still initial.
    bool isInProcess() const;
    // A record is present but says none of the above (an unknown or missing
    // process code, as in an empty record): the gateway has not told us
    // whether the order was paid, so it must not be read as "not paid".
    bool isAnswerInDoubt() const;
    // The gateway knows no order of the reference, or processed it to its
    // cancel: nothing was taken and nothing stands. An order left authorised
    // or refunded is not this.
    bool tookNothing() const;

    // Takes the four common texts and the very same order record (absent
    // when `other` has none); needsRefresh stays.
    void copyCommonFields(const PmInquiry& other);
};

} // namespace zorv
