#pragma once

#include "model/BmEntity.h"
#include "model/ICommonEntity.h"
#include "model/PaymentMethod.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace zorv {

// The order-status kinds a report aggregates.
enum class AggregationStatus { Capture, Refund, Accrual, AccrualCancel };

namespace AggregationStatuses {
QString rawValue(AggregationStatus status);
// Exact, case-sensitive match of one of the four texts.
std::optional<AggregationStatus> fromRawValue(const QString& raw);
} // namespace AggregationStatuses

// The reply to the sales and mileage report of a period.
class PmReportEntity : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmReportEntity)
public:
    // Captures against refunds. -1 stands for a value the gateway did not give.
    class PmSalesReport : public BmEntity {
        ZORV_ENTITY(PmSalesReport)
    public:
        qint64 captureTotalAmount = -1;
        qint64 refundTotalAmount = -1;
        qint64 differenceTotalAmount = -1;
        qint64 captureCount = -1;
        qint64 refundCount = -1;
        qint64 differenceCount = -1;
    };

    // Mileage accruals against their cancellations; -1 as above.
    class PmMileageReport : public BmEntity {
        ZORV_ENTITY(PmMileageReport)
    public:
        qint64 accrualTotalAmount = -1;
        qint64 cancelTotalAmount = -1;
        qint64 differenceTotalAmount = -1;
        qint64 accrualCount = -1;
        qint64 cancelCount = -1;
        qint64 differenceCount = -1;
    };

    // Created on first use with every field at its default; nothing resets it.
    static PmReportEntity& instance();

    QString reportTimeFrom;
    QString reportTimeTo;
    // Absent from the reply: one empty text, not an empty list.
    QStringList paymentMethodCode{QString()};
    QStringList orderStatus{QString()};
    std::shared_ptr<PmSalesReport> salesReport = std::make_shared<PmSalesReport>();
    std::shared_ptr<PmMileageReport> mileageReport = std::make_shared<PmMileageReport>();

    // The payment method of each text of paymentMethodCode, in order.
    QList<PaymentMethod> paymentMethods() const;
    // One entry per text of orderStatus, in order; no case for a text that
    // names no aggregation status.
    std::vector<std::optional<AggregationStatus>> aggregationStatuses() const;

    // The six sales values as decimal texts.
    ZorvResponseDictionary convertSalesReportToResponseDic() const;
    // The six mileage values as decimal texts.
    ZorvResponseDictionary convertMileageReportToResponseDic() const;
    // status, resultCode, the period, the two filter lists, and each block
    // whose count is zero or more.
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
