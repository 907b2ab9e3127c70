#pragma once

#include "zorv/ZorvParams.h"

#include <optional>

namespace zorv {

// The failure answers of the after-sale operations: built from the gateway's
// result code or an SDK code alone, never from the payment session, so an
// earlier payment's order reference cannot leak into them.
namespace ZorvOrderFailure {

// "failure" with `resultCode` as both result and error code and the
// library's text for it.
ZorvResponseDictionary withResultCode(const QString& resultCode);

// "failure" with `errorCode` and `message`; the result code only when given
// and not empty.
ZorvResponseDictionary withMessage(const QString& errorCode,
                                   const std::optional<QString>& resultCode,
                                   const QString& message);

} // namespace ZorvOrderFailure

} // namespace zorv
