#pragma once

#include "model/BmEntity.h"

namespace zorv {

// The reply of the result inquiry: its status only.
class PmResultInqueryEntity : public BmEntity {
    ZORV_ENTITY(PmResultInqueryEntity)
public:
    QString status;
};

} // namespace zorv
