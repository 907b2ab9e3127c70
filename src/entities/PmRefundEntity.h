#pragma once

#include "model/BmEntity.h"
#include "model/ICommonEntity.h"

namespace zorv {

// The reply to the refund of one order.
class PmRefundEntity : public BmEntity, public ICommonEntity {
    ZORV_ENTITY(PmRefundEntity)
public:
    QString orderID;
    QString transactionID;
    QString paymentMethodCode;
    QString paymentSource;
    QString amount;
    QString discountAmount;
    QString totalAmount;
    QString centerErrorCode;
    QString cardNumber;
    QString cardNumberToken;
    QString cardProviderCode;
    QString cardExpiry;
    QString paymentTime;
    QString jpo;
    QString authCode;
    QString acquirerCode;
    QString cardType;
    QString centerAcquirerID;
    QString centerTradeID;
    QString centerProcessID;
    QString centerReferenceCode;
    QString centerTransactionType;
    QString centerTransactionDatetime;
    QString centerRefundDatetime;
    QString centerTerminalID;
    QString centerMerchantID;
    QString centerMerchantName;
    QString cupRequestTime;
    QString emvAppId;
    QString emvAtc;
    QString emvAppLabel;
    QString panSeqNumber;
    QString tvr;
    QString tsi;
    QString cvmType;
    QString cvmr;
    QString txnCryptogram;
    QString amcNumber;
    QString mileageMembershipNo;
    QString aosa;

    // The 38-entry answer of a successful refund: status, resultCode and 36
    // order, card and centre entries, empty ones included.
    ZorvResponseDictionary convertEntityToResponseDic() const;
};

} // namespace zorv
