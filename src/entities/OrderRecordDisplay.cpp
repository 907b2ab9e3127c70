/*
 * Works out what an order record shows: its status icon, date, time of day and logo.
 * OrderRecordDisplayValues passes in the record's own fields and icon rules, so no state is kept
 * here. Only the icon is decided in this code; the other three values come from
 * PmTransactionEntity.
 */
#include "entities/OrderRecordDisplay.h"

#include "model/DeviceIdiom.h"
#include "model/PmTransactionEntity.h"

#include <algorithm>

namespace zorv::OrderRecordDisplay {

std::optional<QString> statusIconName(const QString& status, const QString& orderStatus,
                                      const std::vector<StatusIconRule>& rules) {
    if (status.isEmpty() || orderStatus.isEmpty())
        return std::nullopt;
    // Lower-cased because fromRawValue matches exactly; `status` below is compared as received, so
    // its letter case counts.
    const std::optional<OrderStatus> state = OrderStatuses::fromRawValue(orderStatus.toLower());
    if (!state)
        return std::nullopt;
    for (const StatusIconRule& rule : rules) {
        // A null rule status skips this test, leaving the states alone to decide.
        if (rule.status && status != QLatin1String(rule.status))
            continue;
        if (std::find(rule.states.begin(), rule.states.end(), *state) == rule.states.end())
            continue;
        QString icon = QString::fromLatin1(rule.icon);
        if (isPad())
            icon += QStringLiteral("_ipad");
        return icon;
    }
    return std::nullopt;
}

QString paymentDate(const QString& paymentTime) {
    return PmTransactionEntity::formatDate(paymentTime);
}

QString paymentTimeOfDay(const QString& paymentTime) {
    return PmTransactionEntity::formatTimeWithSeconds(paymentTime);
}

QString logoImageName(const QString& paymentMethodCode, const QString& cardProviderCode) {
    return PmTransactionEntity::logoImageNameForCode(paymentMethodCode, cardProviderCode);
}

} // namespace zorv::OrderRecordDisplay
