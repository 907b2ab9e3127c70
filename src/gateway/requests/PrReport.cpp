/*
 * Packs a period and two filter lists into one JSON body and sends it as the report command.
 */
#include "gateway/requests/PrReport.h"

#include <QJsonArray>

namespace zorv {

void PrReport::send(const QString& reportTimeFrom, const QString& reportTimeTo,
                    const QStringList& paymentMethodCode, const QStringList& orderStatus,
                    ReplyAction<PmReportEntity> success, ReplyAction<PmReportEntity> failure) {
    // The times go out as given, with no check of their format or order. An empty list is sent as
    // an empty array, not left out.
    const QJsonObject body{
        {QStringLiteral("reportTimeFrom"), reportTimeFrom},
        {QStringLiteral("reportTimeTo"), reportTimeTo},
        {QStringLiteral("paymentMethodCode"), QJsonArray::fromStringList(paymentMethodCode)},
        {QStringLiteral("orderStatus"), QJsonArray::fromStringList(orderStatus)}};
    sendRequest<PmReportEntity>(*this, TransactionCommandType::Report, body, true,
                                std::move(success), std::move(failure));
}

} // namespace zorv
