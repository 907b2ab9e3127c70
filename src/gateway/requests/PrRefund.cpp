/*
 * Builds the refund body from the order identifier and the card fields, then hands it to the
 * shared sender with the caller's two actions.
 */
#include "gateway/requests/PrRefund.h"

namespace zorv {

void PrRefund::send(const QString& orderID, ReplyAction<PmRefundEntity> success,
                    ReplyAction<PmRefundEntity> failure) {
    // An empty pinBlock is still sent, as an empty text with pinLength 0.
    const QJsonObject body{{QStringLiteral("orderID"), orderID},
                           {QStringLiteral("pinBlock"), pinBlock},
                           {QStringLiteral("pinLength"), qint64(pinBlock.size())},
                           {QStringLiteral("stripeData"), cardStripeData},
                           {QStringLiteral("ksn"), keySerialNumber}};
    sendRequest<PmRefundEntity>(*this, TransactionCommandType::Refund, body, true,
                                std::move(success), std::move(failure));
}

} // namespace zorv
