/*
 * Lists the four common reply fields as entity text fields and builds a response dictionary from
 * two of them, status and resultCode; message and txnVersion stay out of it.
 */
#include "model/PmCommonEntity.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmCommonEntity, "PmCommonEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion))

ZorvResponseDictionary makeCommonResponseParams(const ICommonEntity& entity) {
    ZorvResponseDictionary d;
    d.insert(ZorvResponseParam::status(), entity.status);
    d.insert(ZorvResponseParam::resultCode(), entity.resultCode);
    return d;
}

ZorvResponseDictionary PmCommonEntity::convertEntityToResponseDic() const {
    return makeCommonResponseParams(*this);
}

} // namespace zorv
