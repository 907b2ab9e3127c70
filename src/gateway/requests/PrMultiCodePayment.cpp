/*
 * Builds a wallet payment from the public fields and sends it. The body is made afresh for each
 * send and no parameters are kept between calls, so the fields must be filled before send().
 */
#include "gateway/requests/PrMultiCodePayment.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

// An identifier in the usual 8-4-4-4-12 form has 36 characters; dropping the four hyphens leaves
// 32.
QString PrMultiCodePayment::terminalID() {
    return vendorIdentifier().remove(QLatin1Char('-'));
}

// Changes nothing in the object. An unset method falls back to the multi-code one, and the amount
// travels as decimal text, so 1500 becomes "1500".
QJsonObject PrMultiCodePayment::body(const QString& orderReferenceID) const {
    const QString methodCode = paymentMethod == PaymentMethod::unknown()
                                   ? PaymentMethod::multiCode().code()
                                   : paymentMethod.code();
    return QJsonObject{{QStringLiteral("orderReferenceID"), orderReferenceID},
                       {QStringLiteral("paymentMethodCode"), methodCode},
                       {QStringLiteral("amount"), QString::number(amount)},
                       {QStringLiteral("orderDescription"), orderDescription},
                       {QStringLiteral("terminalID"), terminalID()},
                       {QStringLiteral("withCapture"), QStringLiteral("1")},
                       {QStringLiteral("identityCode"), identityCode}};
}

void PrMultiCodePayment::send([[maybe_unused]] const MoneyPass& pass,
                              ReplyAction<PmMultiCodePayment> success,
                              ReplyAction<PmMultiCodePayment> failure) {
    sendRequest<PmMultiCodePayment>(*this, TransactionCommandType::MultiCodePayment,
                                    body(PmTransactionEntity::makeOrderReferenceId(true)), true,
                                    std::move(success), std::move(failure));
}

} // namespace zorv
