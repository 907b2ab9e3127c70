/*
 * Holds a gateway order's field names as two macro lists, so that one edit changes both the
 * members and the field tables of the records built from them. A record expands each list twice:
 * in its class with ZORV_REPLY_MEMBER, and in its entity definition with ZORV_REPLY_TEXT_FIELD.
 * The lists put no separator between entries, so the macro given as X must bring its own comma or
 * semicolon. OrderRecordDisplayValues reads paymentMethodCode, orderStatus, paymentTime, status
 * and cardProviderCode from the record by these names, so renaming one of them here breaks that
 * template too.
 */
#pragma once

#include "entities/ReplyFieldMacros.h"

// The fields of a gateway order, in the order the gateway lists them. Both
// order records (the history's and the inquiry's) declare their members and
// their field tables from these lists, so their names stay letter for letter
// the same; the inquiry's record adds "orderProcessCode" between the two.
#define ZORV_ORDER_FIELDS_HEAD(X)                                                                  \
    X(orderID)                                                                                     \
    X(orderReferenceID)                                                                            \
    X(transactionID)                                                                               \
    X(paymentMethodCategory)                                                                       \
    X(paymentMethodCode)                                                                           \
    X(paymentSource)                                                                               \
    X(orderStatus)

// The split lets a record place a field of its own after orderStatus, as PmInquiryOrderInfo does
// with orderProcessCode. The outcome texts status, resultCode and message belong to the order
// itself here, apart from those of the reply that carries it; txnVersion is not among them. A new
// entry needs a backslash on the line before it, and the last entry must have none, or the macro
// takes in the line that follows. A // comment inside the list would swallow the remaining
// entries, because lines are joined before comments are removed.
#define ZORV_ORDER_FIELDS_TAIL(X)                                                                  \
    X(amount)                                                                                      \
    X(discountAmount)                                                                              \
    X(totalAmount)                                                                                 \
    X(registeredTime)                                                                              \
    X(paymentTime)                                                                                 \
    X(status)                                                                                      \
    X(resultCode)                                                                                  \
    X(message)                                                                                     \
    X(cardNumber)                                                                                  \
    X(cardNumberToken)                                                                             \
    X(cardProviderCode)                                                                            \
    X(cardExpiry)                                                                                  \
    X(orderDescription)                                                                            \
    X(jpo)                                                                                         \
    X(authCode)                                                                                    \
    X(acquirerCode)                                                                                \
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
    X(settledAmount)                                                                               \
    X(settledScale)                                                                                \
    X(settledCurrency)                                                                             \
    X(amcNumber)                                                                                   \
    X(mileageMembershipNo)                                                                         \
    X(usageType)                                                                                   \
    X(lastUseDate)                                                                                 \
    X(receiptURL)                                                                                  \
    X(email)                                                                                       \
    X(phoneNo)                                                                                     \
    X(cardType)                                                                                    \
    X(emvAppId)                                                                                    \
    X(emvAtc)                                                                                      \
    X(emvAppLabel)                                                                                 \
    X(panSeqNumber)                                                                                \
    X(aosa)                                                                                        \
    X(tvr)                                                                                         \
    X(tsi)                                                                                         \
    X(cvmType)                                                                                     \
    X(cvmr)                                                                                        \
    X(txnCryptogram)
