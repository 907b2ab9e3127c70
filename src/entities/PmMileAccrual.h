#pragma once

#include "model/BmEntity.h"

namespace zorv {

// The reply to a mileage accrual. Its field names match the inquiry's order
// record, which its readers accept in its place.
class PmMileAccrual : public BmEntity {
    ZORV_ENTITY(PmMileAccrual)
public:
    QString status;
    QString resultCode;
    QString message;
    QString txnVersion;
    QString orderID;
    QString orderReferenceID;
    QString transactionID;
    QString paymentMethodCode;
    QString amount;
    QString totalAmount;
    QString paymentTime;
    QString amcNumber;
    QString mileageMembershipNo;
    QString usageType;
    QString lastUseDate;
    QString receiptURL;
};

} // namespace zorv
