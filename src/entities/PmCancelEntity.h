#pragma once

#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

namespace zorv {

// The reply to the cancellation of one order.
class PmCancelEntity : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmCancelEntity)
public:
    QString orderID;
    QString transactionID;
    QString paymentMethodCode;
    QString centerErrorCode;
    QString cardNumber;
    QString cardProviderCode;
    QString cardExpiry;
    QString paymentTime;
    QString jpo;
    QString authCode;
    QString acquirerCode;
    QString cardType;

    // The 10-entry answer of a successful cancellation.
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
