/*
 * Defines the inquiry reply and sorts it into paid, not paid, still in process or in doubt. The
 * sorting combines the order's process code with its state, and the four tests depend on each
 * other's conditions to stay exclusive.
 */
#include "entities/PmInquiry.h"

#include "entities/OrderStatus.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmInquiry, "PmInquiry", Z_TEXT(status), Z_TEXT(resultCode), Z_TEXT(message),
                   Z_TEXT(txnVersion), Z_OPTIONAL(orderInfo), Z_FLAG(needsRefresh))

namespace {
const QString kProcessEnded = QStringLiteral("00");
const QString kProcessRunning = QStringLiteral("01");

// The order's state in any letter case; no case for other texts.
std::optional<OrderStatus> stateOf(const PmInquiryOrderInfo& order) {
    return OrderStatuses::fromRawValue(order.orderStatus.toLower());
}
} // namespace

bool PmInquiry::isCaptured() const {
    const auto order = orderInfo;
    return order && order->orderProcessCode == kProcessEnded &&
           stateOf(*order) == OrderStatus::Capture;
}

bool PmInquiry::isProcessedNotCaptured() const {
    const auto order = orderInfo;
    if (!order || order->orderProcessCode != kProcessEnded)
        return false;
    const auto state = stateOf(*order);
    // An unknown state is an empty optional, which differs from both values, so "00" with an
    // unrecognised state returns true. "00" with "init" returns false and is left to isInProcess.
    return state != OrderStatus::Init && state != OrderStatus::Capture;
}

bool PmInquiry::tookNothing() const {
    // The null test comes first, so orderInfo can be dereferenced on the right.
    return !orderInfo || (isProcessedNotCaptured() && stateOf(*orderInfo) == OrderStatus::Cancel);
}

bool PmInquiry::isInProcess() const {
    const auto order = orderInfo;
    if (!order)
        return false;
    return order->orderProcessCode == kProcessRunning || stateOf(*order) == OrderStatus::Init;
}

bool PmInquiry::isAnswerInDoubt() const {
    return orderInfo && !isCaptured() && !isProcessedNotCaptured() && !isInProcess();
}

void PmInquiry::copyCommonFields(const PmInquiry& other) {
    status = other.status;
    resultCode = other.resultCode;
    message = other.message;
    txnVersion = other.txnVersion;
    // Copies the pointer, so a later change to the record shows in both replies.
    orderInfo = other.orderInfo;
}

} // namespace zorv
