#pragma once

#include "entities/ReplyFieldMacros.h"
#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

// The cancel reply's own fields after the four common ones, shared with the
// cancel state so both name them alike.
#define ZORV_CANCEL_FIELDS(X)                                                                      \
    X(orderID)                                                                                     \
    X(transactionID)                                                                               \
    X(paymentMethodCode)                                                                           \
    X(centerErrorCode)                                                                             \
    X(cardNumber)                                                                                  \
    X(cardProviderCode)                                                                            \
    X(cardExpiry)                                                                                  \
    X(paymentTime)                                                                                 \
    X(jpo)                                                                                         \
    X(authCode)                                                                                    \
    X(acquirerCode)                                                                                \
    X(cardType)

namespace zorv {

// The reply to the cancellation of one order.
class PmCancelEntity : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmCancelEntity)
public:
    ZORV_CANCEL_FIELDS(ZORV_REPLY_MEMBER)

    // The 10-entry answer of a successful cancellation.
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
