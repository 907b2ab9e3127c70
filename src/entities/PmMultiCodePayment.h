#pragma once

#include "model/BmEntity.h"

namespace zorv {

// The reply to a wallet (QR or bar code) payment. Its field names match the
// inquiry's order record, which its reader accepts in its place.
class PmMultiCodePayment : public BmEntity {
    ZORV_ENTITY(PmMultiCodePayment)
public:
    QString status;
    QString resultCode;
    QString message;
    QString txnVersion;
    QString orderID;
    QString orderReferenceID;
    QString transactionID;
    QString paymentMethodCode;
    QString paymentSource;
    QString amount;
    QString discountAmount;
    QString totalAmount;
    QString paymentTime;
    QString cardNumberToken;
    QString centerAcquirerID;
    QString centerTradeID;
    QString centerProcessID;
    QString centerReferenceCode;
    QString centerTransactionType;
    QString centerTransactionDatetime;
    QString centerTerminalID;
    QString centerMerchantID;
    QString centerMerchantName;
    QString receiptURL;
};

} // namespace zorv
