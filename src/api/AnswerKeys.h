#pragma once

#include "zorv/ZorvParams.h"

namespace zorv {

// How an answer carries the keys that name an order and the gateway's code,
// whatever built it: the one place every answer of every public call passes
// on its way to the host (the facade hands each call's completion through
// it, the answers it gives at once included). A host files what it is
// given: an empty order number, or a null one, would be filed as an order.
//
//   key                 without a value (absent, null or the empty text)
//   orderId             no key: the answer names no order
//   orderReferenceId    no key: no reference was issued
//   resultCode          null in a success, whose keys are all written;
//                       no key in a failure or a cancel
//
// A key with a value is left as it is, and so is every other key.
namespace AnswerKeys {

ZorvResponseDictionary written(ZorvResponseDictionary answer);

// `complete`, called with the written answer; empty stays empty.
ZorvCompletion writing(ZorvCompletion complete);

} // namespace AnswerKeys

} // namespace zorv
