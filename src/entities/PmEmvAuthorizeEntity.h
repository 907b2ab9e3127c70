#pragma once

#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

namespace zorv {

// The reply to the online authorisation of a contact chip payment. Not a
// sales reply: the payment is completed later by the EMV advice.
class PmEmvAuthorizeEntity : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmEmvAuthorizeEntity)
public:
    QString orderID;
    QString orderReferenceId; // lower-case d, as this reply spells it
    QString EmvAuthorize;
    QString transactionID;
    QString amount;
    QString totalAmount;
    QString centerErrorCode;
    QString jpo;
    QString tvr;
    QString tsi;
    QString cvmType;
    QString cvmr;
    QString emvData;
    QString centerProcessID;
    QString cupRequestTime;

    // Whether the cardholder must sign: the card's verification results end
    // in "00" (no verification performed) after at least one other character.
    bool needSignature() const;
};

} // namespace zorv
