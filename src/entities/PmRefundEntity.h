/*
 * Holds the reply to a refund as plain texts, with the field names kept in one list macro that is
 * expanded wherever they are needed. Expanded with ZORV_REPLY_MEMBER it declares the members of
 * the class; expanded with ZORV_REPLY_TEXT_FIELD it fills the field table, both of this entity and
 * of the shared refund state derived from it. A name added to the list thus reaches the members
 * and both tables together. The public answer and the state's lists of copied and cleared fields
 * are written by hand, so each needs its own row for a new name.
 */
#pragma once

#include "entities/ReplyFieldMacros.h"
#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

// The refund reply's own fields after the four common ones, shared with the
// refund state so both name them alike.
#define ZORV_REFUND_FIELDS(X)                                                                      \
    X(orderID)                                                                                     \
    X(transactionID)                                                                               \
    X(paymentMethodCode)                                                                           \
    X(paymentSource)                                                                               \
    X(amount)                                                                                      \
    X(discountAmount)                                                                              \
    X(totalAmount)                                                                                 \
    X(centerErrorCode)                                                                             \
    X(cardNumber)                                                                                  \
    X(cardNumberToken)                                                                             \
    X(cardProviderCode)                                                                            \
    X(cardExpiry)                                                                                  \
    X(paymentTime)                                                                                 \
    X(jpo)                                                                                         \
    X(authCode)                                                                                    \
    X(acquirerCode)                                                                                \
    X(cardType)                                                                                    \
    X(centerAcquirerID)                                                                            \
    X(centerTradeID)                                                                               \
    X(centerProcessID)                                                                             \
    X(centerReferenceCode)                                                                         \
    X(centerTransactionType)                                                                       \
    X(centerTransactionDatetime)                                                                   \
    X(centerRefundDatetime)                                                                        \
    X(centerTerminalID)                                                                            \
    X(centerMerchantID)                                                                            \
    X(centerMerchantName)                                                                          \
    X(cupRequestTime)                                                                              \
    X(emvAppId)                                                                                    \
    X(emvAtc)                                                                                      \
    X(emvAppLabel)                                                                                 \
    X(panSeqNumber)                                                                                \
    X(tvr)                                                                                         \
    X(tsi)                                                                                         \
    X(cvmType)                                                                                     \
    X(cvmr)                                                                                        \
    X(txnCryptogram)                                                                               \
    X(amcNumber)                                                                                   \
    X(mileageMembershipNo)                                                                         \
    X(aosa)

namespace zorv {

// The reply to the refund of one order.
class PmRefundEntity : public BmEntity, public ICommonEntity {
    // The public section after this line is needed, not just tidy: the response table in the .cpp
    // file takes member pointers such as &PmRefundEntity::orderID from outside the class, and so
    // do the copy and card tables of the shared refund state. Class members are private by
    // default, so without it those tables would not compile.
    ZORV_ENTITY(PmRefundEntity)
public:
    // Expands to 40 QString members, for example X(amount) to "QString amount;". The semicolon
    // comes from ZORV_REPLY_MEMBER, which is why none follows here. Each member starts as a null
    // text, amounts and times are kept as text too, and status, resultCode, message and txnVersion
    // are inherited rather than declared by the list.
    ZORV_REFUND_FIELDS(ZORV_REPLY_MEMBER)

    // The 38-entry answer of a successful refund: status, resultCode and 36
    // order, card and centre entries, empty ones included.
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
