#pragma once

#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

namespace zorv {

// The reply of the commands that answer with the four common fields only.
class PmCommonEntity : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmCommonEntity)
public:
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
