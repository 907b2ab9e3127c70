/*
 * Puts the old and the new password into a body built for this one call, so the object itself
 * keeps neither of them after sending.
 */
#include "gateway/requests/PrChangePassword.h"

namespace zorv {

void PrChangePassword::send(const QString& oldPasswd, const QString& newPasswd,
                            ReplyAction<PmCommonEntity> success,
                            ReplyAction<PmCommonEntity> failure) {
    sendRequest<PmCommonEntity>(
        *this, TransactionCommandType::Change,
        {{QStringLiteral("oldPasswd"), oldPasswd}, {QStringLiteral("newPasswd"), newPasswd}}, true,
        std::move(success), std::move(failure));
}

} // namespace zorv
