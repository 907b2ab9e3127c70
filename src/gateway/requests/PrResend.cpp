/*
 * Writes the three texts into the stored parameters and sends the whole object.
 */
#include "gateway/requests/PrResend.h"

namespace zorv {

void PrResend::send(const QString& email, const QString& orderID, const QString& mailType,
                    ReplyAction<PmCommonEntity> success, ReplyAction<PmCommonEntity> failure) {
    // Other keys set earlier through setMyparams stay in the object and are sent too.
    params_.setText(QStringLiteral("email"), email);
    params_.setText(QStringLiteral("orderID"), orderID);
    params_.setText(QStringLiteral("mailType"), mailType);
    sendRequest<PmCommonEntity>(*this, TransactionCommandType::Resend, params_.json(), true,
                                std::move(success), std::move(failure));
}

} // namespace zorv
