#pragma once

#include "entities/ISalesEntity.h"
#include "model/BmEntity.h"

namespace zorv {

// The reply to the capture of an order authorised before, plain or with a signature.
class PmCaptureEntity : public BmEntity, public ISalesEntity {
    ZORV_ENTITY(PmCaptureEntity)
};

} // namespace zorv
