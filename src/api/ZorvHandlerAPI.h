#pragma once

#include "zorv/ZorvHandler.h"

namespace zorv {

// The nine public calls. The header check tells them apart only to let the
// point-card account call run without credentials.
enum class ZorvHandler::API {
    TransactionHistory,
    SendReceipt,
    Refund,
    Cancel,
    ChangePassword,
    Payment,
    Report,
    MP200BluetoothUpdate,
    TCardAccount,
};

} // namespace zorv
