#pragma once

#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

namespace zorv {

// The reply to the point-card account look-up of a card read on the reader.
class PmTCardAccountEntity : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmTCardAccountEntity)
public:
    QString tcardNumber;

    // Exactly status, resultCode and tcardNumber.
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
