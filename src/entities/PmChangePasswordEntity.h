#pragma once

#include "model/BmEntity.h"

namespace zorv {

// A password-change reply type. The password change itself decodes into
// PmCommonEntity; this one is deliberately not a common reply.
class PmChangePasswordEntity : public BmEntity {
    ZORV_ENTITY(PmChangePasswordEntity)
public:
    QString status;
    QString resultCode;
    QString message;
    QString txnVersion;
};

} // namespace zorv
