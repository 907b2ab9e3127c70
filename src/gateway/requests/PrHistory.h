#pragma once

#include "entities/PmTransactionHistory.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"

#include <QMap>

namespace zorv {

// Searches the merchant's transaction history, without any visible sign of
// the exchange.
class PrHistory : public BrCommunicator {
public:
    // The caller's texts are the body, unchanged.
    void send(const QMap<QString, QString>& parameters, ReplyAction<PmTransactionHistory> success,
              ReplyAction<PmTransactionHistory> failure);
};

} // namespace zorv
