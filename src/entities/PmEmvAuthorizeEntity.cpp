/*
 * Defines the field table of the online chip authorisation reply and decides from its cvmr text
 * whether a signature is needed.
 */
#include "entities/PmEmvAuthorizeEntity.h"

#include "model/StringExtension.h"

namespace zorv {

ZORV_DEFINE_ENTITY(PmEmvAuthorizeEntity, "PmEmvAuthorizeEntity", Z_TEXT(status), Z_TEXT(resultCode),
                   Z_TEXT(message), Z_TEXT(txnVersion), Z_TEXT(orderID), Z_TEXT(orderReferenceId),
                   Z_TEXT(EmvAuthorize), Z_TEXT(transactionID), Z_TEXT(amount), Z_TEXT(totalAmount),
                   Z_TEXT(centerErrorCode), Z_TEXT(jpo), Z_TEXT(tvr), Z_TEXT(tsi), Z_TEXT(cvmType),
                   Z_TEXT(cvmr), Z_TEXT(emvData), Z_TEXT(centerProcessID), Z_TEXT(cupRequestTime))

bool PmEmvAuthorizeEntity::needSignature() const {
    const QStringList chars = StringExtension::characters(cvmr);
    // Also keeps the index size() - 2 below from going negative. "00" alone gives false, while
    // "1E0300" passes and ends in two zeros, so it gives true.
    if (chars.size() < 3)
        return false;
    return chars.at(chars.size() - 2) == QLatin1String("0") &&
           chars.at(chars.size() - 1) == QLatin1String("0");
}

} // namespace zorv
