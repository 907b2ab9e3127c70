#pragma once

#include "model/ICommonEntity.h"

#include <QString>

namespace zorv {

// What the four card-sale replies (fast payment, EMV advice, contactless
// authorisation, capture) have in common, so that the code finishing a sale
// can take any of them. The members are the replies' own stored fields: each
// reply lists them in its field table under the same names.
struct ISalesEntity : ICommonEntity {
    QString orderID;
    QString orderReferenceID;
    QString transactionID;
    QString amount;
    QString totalAmount;
    QString centerErrorCode;
    QString cardNumber;
    QString cardProviderCode;
    QString cardExpiry;
    QString paymentTime;
    QString jpo;
    QString authCode;
    QString acquirerCode;
    QString receiptURL;
    QString cardType;
    QString emvAppId;
    QString emvAtc;
    QString emvAppLabel;
    QString panSeqNumber;
    QString aosa;
    QString tvr;
    QString tsi;
    QString cvmType;
    QString cvmr;
    QString centerProcessID;
    QString cupRequestTime;
};

} // namespace zorv
