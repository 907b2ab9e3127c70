/*
 * Converts the figures of a period report into nested response dictionaries, and its order-status
 * texts into enum values and back. The sales and mileage blocks are entities of their own, each
 * with a table that pairs public keys with number members; one template turns either block into
 * decimal texts. The full answer adds the period and the filter lists, then includes a block only
 * if its leading count is known. The methods work on whichever report they are called on,
 * including the single shared one from instance().
 */
#include "entities/PmReportEntity.h"

#include "entities/EntityResponse.h"

namespace zorv {

using SalesReport = PmReportEntity::PmSalesReport;
using MileageReport = PmReportEntity::PmMileageReport;

// A new sales number needs three changes to reach the answer: a member with the default -1, an
// entry here and a row in kSales. The mileage block follows the same pattern with kMileage.
ZORV_DEFINE_ENTITY(SalesReport, "PmReportEntity.PmSalesReport", Z_INT(captureTotalAmount),
                   Z_INT(refundTotalAmount), Z_INT(differenceTotalAmount), Z_INT(captureCount),
                   Z_INT(refundCount), Z_INT(differenceCount))

ZORV_DEFINE_ENTITY(MileageReport, "PmReportEntity.PmMileageReport", Z_INT(accrualTotalAmount),
                   Z_INT(cancelTotalAmount), Z_INT(differenceTotalAmount), Z_INT(accrualCount),
                   Z_INT(cancelCount), Z_INT(differenceCount))

ZORV_DEFINE_ENTITY(PmReportEntity, "PmReportEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(reportTimeFrom),
                   Z_TEXT(reportTimeTo), Z_TEXTS(paymentMethodCode), Z_TEXTS(orderStatus),
                   Z_NESTED(salesReport), Z_NESTED(mileageReport))

namespace {

struct AggregationRow {
    AggregationStatus status;
    // Plain ASCII, since both lookups read it as Latin-1.
    const char* raw;
};
// Each status and each text occurs once, so the two lookups are exact inverses: Refund gives
// "Refund" and "Refund" gives Refund. A new enum value needs a row here, or neither lookup will
// know it.
constexpr AggregationRow kAggregationStatuses[] = {
    {AggregationStatus::Capture, "Capture"},
    {AggregationStatus::Refund, "Refund"},
    {AggregationStatus::Accrual, "Accrual"},
    {AggregationStatus::AccrualCancel, "AccrualCancel"},
};

template <typename Block> struct NumberEntry {
    // A function rather than a key object: it is called when a dictionary is built, so the tables
    // hold nothing but addresses.
    const ZorvResponseParam& (*key)();
    qint64 Block::*field;
};

using R = ZorvResponseParam;
const NumberEntry<SalesReport> kSales[] = {
    {&R::captureTotalAmount, &SalesReport::captureTotalAmount},
    {&R::refundTotalAmount, &SalesReport::refundTotalAmount},
    {&R::differenceTotalAmount, &SalesReport::differenceTotalAmount},
    {&R::captureCount, &SalesReport::captureCount},
    {&R::refundCount, &SalesReport::refundCount},
    {&R::differenceCount, &SalesReport::differenceCount},
};
const NumberEntry<MileageReport> kMileage[] = {
    {&R::accrualTotalAmount, &MileageReport::accrualTotalAmount},
    {&R::cancelTotalAmount, &MileageReport::cancelTotalAmount},
    {&R::differenceTotalAmount, &MileageReport::differenceTotalAmount},
    {&R::accrualCount, &MileageReport::accrualCount},
    {&R::cancelCount, &MileageReport::cancelCount},
    {&R::differenceCount, &MileageReport::differenceCount},
};

// Block is deduced from both arguments, so pairing a block with the other block's table does not
// compile. Values are written as they stand: 1200 becomes "1200" and an unknown -1 becomes "-1".
template <typename Block, std::size_t N>
ZorvResponseDictionary numberEntries(const Block& block, const NumberEntry<Block> (&table)[N]) {
    ZorvResponseDictionary d;
    for (const auto& entry : table)
        d.insert(entry.key(), QString::number(block.*(entry.field)));
    return d;
}

} // namespace

QString AggregationStatuses::rawValue(AggregationStatus status) {
    for (const AggregationRow& row : kAggregationStatuses)
        if (row.status == status)
            return QString::fromLatin1(row.raw);
    // Reached only for a value without a row; the caller gets a null text.
    return {};
}

std::optional<AggregationStatus> AggregationStatuses::fromRawValue(const QString& raw) {
    for (const AggregationRow& row : kAggregationStatuses)
        if (raw == QLatin1String(row.raw))
            return row.status;
    return std::nullopt;
}

PmReportEntity& PmReportEntity::instance() {
    static PmReportEntity shared;
    return shared;
}

QList<PaymentMethod> PmReportEntity::paymentMethods() const {
    QList<PaymentMethod> out;
    out.reserve(paymentMethodCode.size());
    for (const QString& code : paymentMethodCode)
        out.append(PaymentMethod::fromCode(code));
    return out;
}

// Unknown texts keep their place as an empty optional, so index i here still belongs to
// orderStatus[i]: "Capture", "capture" gives Capture, then no value. The default list of one empty
// text gives one entry without a value.
std::vector<std::optional<AggregationStatus>> PmReportEntity::aggregationStatuses() const {
    std::vector<std::optional<AggregationStatus>> out;
    out.reserve(orderStatus.size());
    for (const QString& text : orderStatus)
        out.push_back(AggregationStatuses::fromRawValue(text));
    return out;
}

ZorvResponseDictionary PmReportEntity::convertSalesReportToResponseDic() const {
    // A reply can only replace a block, never remove it; a null block is
    // reported as the gateway giving no values.
    return numberEntries(salesReport ? *salesReport : SalesReport(), kSales);
}

ZorvResponseDictionary PmReportEntity::convertMileageReportToResponseDic() const {
    // A null block is replaced by a default one, which yields six "-1" texts. The temporary lives
    // until the call has returned, so passing it by reference is sound.
    return numberEntries(mileageReport ? *mileageReport : MileageReport(), kMileage);
}

ZorvResponseDictionary PmReportEntity::convertEntityToResponseDic() const {
    ZorvResponseDictionary own;
    own.insert(R::reportTimeFrom(), reportTimeFrom);
    own.insert(R::reportTimeTo(), reportTimeTo);
    own.insert(R::paymentMethodCode(), ZorvResponseValue::texts(paymentMethodCode));
    own.insert(R::orderStatus(), ZorvResponseValue::texts(orderStatus));
    // captureCount alone decides. At 0 the block is included, since no captures is still an
    // answer; at -1 it is left out. An included block may still hold "-1" for other values the
    // gateway did not give.
    if (salesReport && salesReport->captureCount >= 0)
        own.insert(R::salesReport(),
                   ZorvResponseValue::dictionary(convertSalesReportToResponseDic()));
    if (mileageReport && mileageReport->accrualCount >= 0)
        own.insert(R::mileageReport(),
                   ZorvResponseValue::dictionary(convertMileageReportToResponseDic()));
    return withCommonPart(*this, own);
}

} // namespace zorv
