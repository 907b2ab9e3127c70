#include "gateway/requests/PrMultiCodePayment.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

QString PrMultiCodePayment::terminalID() {
    return vendorIdentifier().remove(QLatin1Char('-'));
}

void PrMultiCodePayment::send(ReplyAction<PmMultiCodePayment> success,
                              ReplyAction<PmMultiCodePayment> failure) {
    const QString methodCode = paymentMethod == PaymentMethod::unknown()
                                   ? PaymentMethod::multiCode().code()
                                   : paymentMethod.code();
    const QJsonObject body{
        {QStringLiteral("orderReferenceID"), PmTransactionEntity::makeOrderReferenceId(true)},
        {QStringLiteral("paymentMethodCode"), methodCode},
        {QStringLiteral("amount"), QString::number(amount)},
        {QStringLiteral("orderDescription"), orderDescription},
        {QStringLiteral("terminalID"), terminalID()},
        {QStringLiteral("withCapture"), QStringLiteral("1")},
        {QStringLiteral("identityCode"), identityCode}};
    sendRequest<PmMultiCodePayment>(*this, TransactionCommandType::MultiCodePayment, body, true,
                                    std::move(success), std::move(failure));
}

} // namespace zorv
