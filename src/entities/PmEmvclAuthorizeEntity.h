#pragma once

#include "entities/ISalesEntity.h"
#include "model/BmEntity.h"

namespace zorv {

// The reply to the contactless authorisation of a card payment.
class PmEmvclAuthorizeEntity : public BmEntity, public ISalesEntity {
    ZORV_ENTITY(PmEmvclAuthorizeEntity)
public:
    // Neither is part of the sales interface: the cryptogram is read by name,
    // the EMV data is kept as received.
    QString txnCryptogram;
    QString emvData;
};

} // namespace zorv
