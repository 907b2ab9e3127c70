#pragma once

#include "entities/PmMultiCodePayment.h"
#include "gateway/BrCommunicator.h"
#include "gateway/requests/MoneyPass.h"
#include "gateway/requests/ReplyActions.h"
#include "model/PaymentMethod.h"

namespace zorv {

// A wallet payment through the code the customer's phone shows, one command
// for every wallet; the reply names the wallet that paid.
class PrMultiCodePayment : public BrCommunicator {
public:
    // The wallet method the merchant chose; unknown sends the multi-code method.
    PaymentMethod paymentMethod = PaymentMethod::unknown();
    qint64 amount = 0;
    QString orderDescription;
    // The code read from the wallet screen, exactly as scanned.
    QString identityCode;

    // The JSON body of one payment under `orderReferenceID`: the scanned
    // code is the value of "identityCode" and nothing else.
    QJsonObject body(const QString& orderReferenceID) const;
    // Shows the network wait overlay.
    void send(const MoneyPass& pass, ReplyAction<PmMultiCodePayment> success,
              ReplyAction<PmMultiCodePayment> failure);

    // The device's vendor identifier without its "-": 32 hexadecimal digits.
    static QString terminalID();
};

} // namespace zorv
