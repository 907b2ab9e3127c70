#pragma once

#include "entities/ISalesEntity.h"
#include "model/BmEntity.h"

namespace zorv {

// The reply to a fast payment (magnetic-stripe sale), plain or with a signature.
class PmFastPayment : public BmEntity, public ISalesEntity {
    ZORV_ENTITY(PmFastPayment)
};

} // namespace zorv
