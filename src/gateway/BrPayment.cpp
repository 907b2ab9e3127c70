/*
 * Passes both kinds of sending, JSON and multipart, unchanged to the BrCommunicator base, so that
 * payment requests have a type of their own.
 */
#include "gateway/BrPayment.h"

namespace zorv {

void BrPayment::request(TransactionCommandType command,
                        const std::optional<QJsonObject>& parameters, bool showIndicator,
                        EntityCallback success, EntityCallback failure, ErrorCallback error,
                        const EntityClass& entityClass) {
    // The qualified name calls the base version directly; an unqualified call would dispatch back
    // here and recurse without end.
    BrCommunicator::request(command, parameters, showIndicator, std::move(success),
                            std::move(failure), std::move(error), entityClass);
}

void BrPayment::upload(TransactionCommandType command, const QByteArray& signature,
                       const std::optional<QJsonObject>& parameters, EntityCallback success,
                       EntityCallback failure, ErrorCallback error,
                       const EntityClass& entityClass) {
    BrCommunicator::upload(command, signature, parameters, std::move(success), std::move(failure),
                           std::move(error), entityClass);
}

} // namespace zorv
