#pragma once

#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"

#include <optional>

namespace zorv {

// Base of a wallet payment whose command names the wallet: the subclass
// names the command, the base builds and sends the body. E is the reply
// entity class.
template <typename E> class BrBarcodeQRPayment : public BrCommunicator {
public:
    // Shows the network wait overlay. Without a command nothing is sent and
    // `failure` runs, with no entity, once send has returned.
    void send(qint64 amount, const QString& orderDescription, const QString& identityCode,
              ReplyAction<E> success, ReplyAction<E> failure) {
        const std::optional<TransactionCommandType> command = commandType();
        if (!command) {
            mainAsync([failure = std::move(failure)] {
                if (failure)
                    failure(nullptr);
            });
            return;
        }
        const QJsonObject body{
            {QStringLiteral("orderReferenceID"), PmTransactionEntity::makeOrderReferenceId(true)},
            {QStringLiteral("amount"), QString::number(amount)},
            {QStringLiteral("orderDescription"), orderDescription},
            {QStringLiteral("identityCode"), identityCode}};
        sendRequest<E>(*this, *command, body, true, std::move(success), std::move(failure));
    }

    // The wallet's command; the base names none.
    virtual std::optional<TransactionCommandType> commandType() const { return std::nullopt; }
};

} // namespace zorv
