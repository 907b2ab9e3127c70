#pragma once

#include "entities/PmOrderIssueCancelEntity.h"

#include <QString>
#include <functional>
#include <memory>

namespace zorv {

// Ends, at the gateway, the order issued under the session's order
// reference, with the network wait overlay shown. The completion hears true
// for a "success" reply, false for a refusal or no answer, with the reply
// when one came (a refusal's result code names why).
using OrderIssueCancelCompletion =
    std::function<void(bool terminated, const std::shared_ptr<PmOrderIssueCancelEntity>& reply)>;
void sendOrderIssueCancel(OrderIssueCancelCompletion completion);

// A UnionPay swipe goes to its signature, which pays it with an order of its
// own: the reference that signature's Cancel closes is issued for the swipe
// as it is taken, never the one a card before it in the payment was refused
// under. On both readers.
void issueUnionPaySwipeReference();

// A withdrawal that was refused or went unanswered leaves the approved order
// possibly standing. The payment fails with `code`, whatever the iPos
// reader said; the failure scene shows its incomplete notice and `reason` (why the
// withdrawal did not go through), and the host is told that the payment may
// have gone through and the order must be checked.
void recordOrderMayStand(const QString& code, const QString& reason);

} // namespace zorv
