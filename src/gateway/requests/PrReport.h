#pragma once

#include "entities/PmReportEntity.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"

#include <QStringList>

namespace zorv {

// Asks for the sales and mileage report of a period, filtered by payment
// methods and order statuses (an empty list filters nothing).
class PrReport : public BrCommunicator {
public:
    // Shows the network wait overlay.
    void send(const QString& reportTimeFrom, const QString& reportTimeTo,
              const QStringList& paymentMethodCode, const QStringList& orderStatus,
              ReplyAction<PmReportEntity> success, ReplyAction<PmReportEntity> failure);
};

} // namespace zorv
