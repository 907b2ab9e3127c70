#pragma once

#include "model/CardReadMode.h"

#include <QString>
#include <optional>

namespace zorv {

// What one card (or member card, member number, code) brought to the
// payment: how it was read, its numbers and chip data, and what the gateway
// answered for it. A card read afresh replaces the whole value, and a
// reading that ends with nothing standing for its card clears it, so an
// answer never names a card, an order or a code that is not the deciding
// card's. What the payment itself is (amount, plan, order reference, the
// method the host asked for) stays outside.
struct CardFacts {
    // ---- Read from the card ----
    CardReadedType kind = CardReadedType::None;
    QString topDigitNumber;
    // A tap's AOSA, told in a word of its own before the tap.
    QString displayAOSA;
    QString emvData;

    // ---- Answered by the gateway ----
    std::optional<QString> orderID;
    std::optional<QString> transactionID;
    std::optional<QString> paymentTime;
    std::optional<QString> authorizedCode;
    std::optional<QString> acquirerCode;
    std::optional<QString> jpo;
    std::optional<QString> receiptStoredURL;
    std::optional<QString> qlrsResultCode;
    std::optional<QString> qlrsMessage;
    std::optional<QString> cardNumber;
    QString cardProviderCode;
    QString cardType;
    QString cardExpiry;
    QString emvAppId;
    QString emvAtc;
    QString emvAppLabel;
    QString panSeqNumber;
    QString aosa;
    QString cvmType;
    std::optional<QString> cvmr;
    QString tvr;
    QString tsi;
    QString txnCryptogram;
    // The UnionPay centre's: the empty text, not absent, until it answers.
    std::optional<QString> cupRequestTime = QString();
    std::optional<QString> centerProcessId = QString();
    // A member card's or number's accrual (with the order number, payment
    // time and receipt URL above): a refusal that offers another member
    // takes them away with the rest.
    QString amcNumber;
    QString mileageMembershipNo;
    std::optional<QString> usageType;
    std::optional<QString> lastUseDate;

    // The one way a reply's order number becomes the card's: an empty number
    // names no order, so the number held (or none) stays, and an answer
    // never names an empty one.
    void takeOrderNumber(const std::optional<QString>& number) {
        if (number && !number->isEmpty())
            orderID = number;
    }
};

} // namespace zorv
