#include "entities/PmCancelEntity.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmCancelEntity, "PmCancelEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), ZORV_CANCEL_FIELDS(ZORV_REPLY_TEXT_FIELD))

namespace {
using R = ZorvResponseParam;
using E = PmCancelEntity;
const ResponseTextEntry<E> kResponse[] = {
    {&R::orderId, &E::orderID},
    {&R::paymentMethodCode, &E::paymentMethodCode},
    {&R::jpo, &E::jpo},
    {&R::cardNumber, &E::cardNumber},
    {&R::cardProviderCode, &E::cardProviderCode},
    {&R::cardExpiry, &E::cardExpiry},
    {&R::authCode, &E::authCode},
    {&R::acquirerCode, &E::acquirerCode},
};
} // namespace

ZorvResponseDictionary PmCancelEntity::convertEntityToResponseDic() const {
    return withCommonPart(*this, responseTextEntries(*this, kResponse));
}

} // namespace zorv
