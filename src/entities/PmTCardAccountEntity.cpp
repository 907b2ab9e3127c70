/*
 * Builds the look-up's answer by putting the card number under its public key, then letting
 * withCommonPart add the reply's status and result code.
 */
#include "entities/PmTCardAccountEntity.h"

#include "entities/EntityResponse.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmTCardAccountEntity, "PmTCardAccountEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(tcardNumber))

ZorvResponseDictionary PmTCardAccountEntity::convertEntityToResponseDic() const {
    ZorvResponseDictionary own;
    own.insert(ZorvResponseParam::tcardNumber(), tcardNumber);
    return withCommonPart(*this, own);
}

} // namespace zorv
