#pragma once

#include "model/BmEntity.h"

namespace zorv {

// The reply to the cancel of the order issued under the current order
// reference. Only its status matters: it routes the reply.
class PmOrderIssueCancelEntity : public BmEntity {
    ZORV_ENTITY(PmOrderIssueCancelEntity)
public:
    QString status;
    QString resultCode;
    QString message;
    QString txnVersion;
    QString orderID;
    QString orderReferenceId; // lower-case d, as this reply spells it
    QString transactionID;
    QString paymentMethodCode;
};

} // namespace zorv
