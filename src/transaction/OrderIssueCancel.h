#pragma once

#include "entities/PmOrderIssueCancelEntity.h"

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

} // namespace zorv
