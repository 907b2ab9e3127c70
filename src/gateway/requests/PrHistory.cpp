/*
 * Turns the caller's search texts into a JSON object and sends it with the indicator off.
 */
#include "gateway/requests/PrHistory.h"

namespace zorv {

void PrHistory::send(const QMap<QString, QString>& parameters,
                     ReplyAction<PmTransactionHistory> success,
                     ReplyAction<PmTransactionHistory> failure) {
    // Map keys are unique, so no entry overwrites another; an empty map gives an empty object.
    QJsonObject body;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        body.insert(it.key(), it.value());
    sendRequest<PmTransactionHistory>(*this, TransactionCommandType::Search, body, false,
                                      std::move(success), std::move(failure));
}

} // namespace zorv
