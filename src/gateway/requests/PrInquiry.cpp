/*
 * Builds and sends an inquiry about the current order. The body comes from a static function that
 * depends on nothing but the reference passed in, so it can be built without an inquiry object.
 */
#include "gateway/requests/PrInquiry.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

QJsonObject PrInquiry::inquiryParameters(const QString& orderReferenceID) {
    // The communicator sets "txnType" and "txnVersion" again from the command
    // and the configured version.
    return {{QStringLiteral("txnType"), QStringLiteral("inquiry")},
            {QStringLiteral("txnVersion"), QStringLiteral("230")},
            {QStringLiteral("orderReferenceID"), orderReferenceID},
            {QStringLiteral("requestLocalizedText"), QStringLiteral("0")}};
}

void PrInquiry::send(bool showIndicator, ReplyAction<PmInquiry> success,
                     ReplyAction<PmInquiry> failure) {
    // Passing false asks for the reference already in use; a new one would name an order the
    // gateway has not seen.
    sendRequest<PmInquiry>(*this, TransactionCommandType::Inquiry,
                           inquiryParameters(PmTransactionEntity::makeOrderReferenceId(false)),
                           showIndicator, std::move(success), std::move(failure));
}

} // namespace zorv
