/*
 * Stores the address and the order among the kept parameters and sends them as the receipt
 * command.
 */
#include "gateway/requests/PrSendReceipt.h"

namespace zorv {

void PrSendReceipt::send(const QString& email, const QString& orderID,
                         ReplyAction<PmCommonEntity> success, ReplyAction<PmCommonEntity> failure) {
    // Keys already stored by setMyparams go out with these two.
    params_.setText(QStringLiteral("email"), email);
    params_.setText(QStringLiteral("orderID"), orderID);
    sendRequest<PmCommonEntity>(*this, TransactionCommandType::Receipt, params_.json(), true,
                                std::move(success), std::move(failure));
}

} // namespace zorv
