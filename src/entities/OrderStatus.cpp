/*
 * Translates between order states and the gateway's lower-case texts through one table read in
 * both directions. The enum, kRows and allCases each list the states, so a new state must be added
 * to all three.
 */
#include "entities/OrderStatus.h"

namespace zorv::OrderStatuses {

namespace {
struct Row {
    OrderStatus status;
    const char* raw;
};
constexpr Row kRows[] = {
    {OrderStatus::Init, "init"},       {OrderStatus::Auth, "auth"},
    {OrderStatus::Cancel, "cancel"},   {OrderStatus::PreCapture, "precapture"},
    {OrderStatus::Capture, "capture"}, {OrderStatus::PreRefund, "prerefund"},
    {OrderStatus::Refund, "refund"},
};
} // namespace

// A value without a row gives a null QString.
QString rawValue(OrderStatus status) {
    for (const Row& row : kRows)
        if (row.status == status)
            return QString::fromLatin1(row.raw);
    return {};
}

std::optional<OrderStatus> fromRawValue(const QString& raw) {
    for (const Row& row : kRows)
        if (raw == QLatin1String(row.raw))
            return row.status;
    return std::nullopt;
}

// Leaving a state out would still compile: the unfilled last place would become Init, the enum's
// zero value.
const std::array<OrderStatus, 7>& allCases() {
    static const std::array<OrderStatus, 7> cases{
        OrderStatus::Init,    OrderStatus::Auth,      OrderStatus::Cancel, OrderStatus::PreCapture,
        OrderStatus::Capture, OrderStatus::PreRefund, OrderStatus::Refund};
    return cases;
}

} // namespace zorv::OrderStatuses
