#pragma once

#include "gateway/BrCommunicator.h"
#include "gateway/requests/ReplyActions.h"
#include "model/PmCommonEntity.h"

namespace zorv {

// Changes the merchant's password. The request log masks both values.
class PrChangePassword : public BrCommunicator {
public:
    // Shows the network wait overlay.
    void send(const QString& oldPasswd, const QString& newPasswd,
              ReplyAction<PmCommonEntity> success, ReplyAction<PmCommonEntity> failure);
};

} // namespace zorv
