/*
 * Sends an inquiry for an order reference and has the reply decoded as PmResultInqueryEntity.
 */
#include "gateway/requests/PrResultInquiry.h"

#include "gateway/requests/PrInquiry.h"

namespace zorv {

void PrResultInquiry::send(const QString& orderReferenceID, bool showIndicator,
                           ReplyAction<PmResultInqueryEntity> success,
                           ReplyAction<PmResultInqueryEntity> failure) {
    // The body comes from PrInquiry's builder, so a change there changes this request too.
    sendRequest<PmResultInqueryEntity>(*this, TransactionCommandType::Inquiry,
                                       PrInquiry::inquiryParameters(orderReferenceID),
                                       showIndicator, std::move(success), std::move(failure));
}

} // namespace zorv
