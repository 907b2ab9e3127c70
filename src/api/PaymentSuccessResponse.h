#pragma once

#include "zorv/ZorvParams.h"

namespace zorv {

class PmTransactionEntity;

// The answer of a successful payment, read from the session record. The keys
// depend on the kind of method and, for cards, on the gateway step that
// completed the payment; every key of the chosen set is present, an optional
// field that holds nothing as null.
namespace PaymentSuccessResponse {

ZorvResponseDictionary make(const PmTransactionEntity& session);

} // namespace PaymentSuccessResponse

} // namespace zorv
