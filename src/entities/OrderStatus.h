#pragma once

#include <QString>
#include <array>
#include <optional>

namespace zorv {

// The states the gateway gives an order under "orderStatus".
enum class OrderStatus { Init, Auth, Cancel, PreCapture, Capture, PreRefund, Refund };

namespace OrderStatuses {
QString rawValue(OrderStatus status);
// Exact match, case included: "Capture" is no state. Callers that must take
// any case lower-case the text first.
std::optional<OrderStatus> fromRawValue(const QString& raw);
// The seven states in declaration order.
const std::array<OrderStatus, 7>& allCases();
} // namespace OrderStatuses

} // namespace zorv
