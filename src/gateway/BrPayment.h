#pragma once

#include "gateway/BrCommunicator.h"

namespace zorv {

// Base of the payment-family requests (fast payment, EMV authorise and
// advice, contactless authorise, capture, refund): their own type over the
// communicator, sending exactly as it does.
class BrPayment : public BrCommunicator {
public:
    void request(TransactionCommandType command, const std::optional<QJsonObject>& parameters,
                 bool showIndicator, EntityCallback success, EntityCallback failure,
                 ErrorCallback error, const EntityClass& entityClass) override;
    void upload(TransactionCommandType command, const QByteArray& signature,
                const std::optional<QJsonObject>& parameters, EntityCallback success,
                EntityCallback failure, ErrorCallback error,
                const EntityClass& entityClass) override;
};

} // namespace zorv
