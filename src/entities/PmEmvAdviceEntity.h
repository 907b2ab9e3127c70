#pragma once

#include "entities/ISalesEntity.h"
#include "model/BmEntity.h"

namespace zorv {

// The reply to the EMV advice that completes a contact chip payment.
class PmEmvAdviceEntity : public BmEntity, public ISalesEntity {
    ZORV_ENTITY(PmEmvAdviceEntity)
public:
    // Not part of the sales interface; only the MP200 flow reads it, by name.
    QString txnCryptogram;
};

} // namespace zorv
