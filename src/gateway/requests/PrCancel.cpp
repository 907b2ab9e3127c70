/*
 * Sends one cancel request whose body holds just "orderID"; both callbacks are moved on to the
 * shared request helper, and nothing is stored here.
 */
#include "gateway/requests/PrCancel.h"

namespace zorv {

void PrCancel::send(const QString& orderID, bool showIndicator, ReplyAction<PmCancelEntity> success,
                    ReplyAction<PmCancelEntity> failure) {
    sendRequest<PmCancelEntity>(*this, TransactionCommandType::Cancel,
                                {{QStringLiteral("orderID"), orderID}}, showIndicator,
                                std::move(success), std::move(failure));
}

} // namespace zorv
