#pragma once

#include "transaction/PcMP200Transaction.h"

namespace zorv {

// The MP200 transaction of a UnionPay payment. A swiped card is not paid at
// once: its data is kept while the cardholder enters the PIN on the reader,
// then handed with the PIN block to the UnionPay signature scene, which
// sends the payment with the signature. A chip card is authorised as any
// chip card; when it asks for a signature, the same scene sends the advice.
// Tapped cards are refused. One transaction is one reading: a PIN block is
// a payment only with the swipe this reading took, and with none (a PIN
// before the card, or an ended reading's) it asks for nothing.
class PcMP200TransactionCup : public PcMP200Transaction {
public:
    // Of the swiped card this reading took.
    QString readerDeviceSN;
    QString readerCardInfo;
    QString readerKsn;
    // Of the PIN entered on the reader after the swipe.
    QString PINblock;
    // The swiped card's message; none until this reading takes a swipe.
    MessagePtr bluetoothData;

    void updateCardReadMode(const PaymentMethod& method) override;
    // The UnionPay signature scene with the kept card data; the reader
    // controller stops.
    virtual void showCupSignature(const MessagePtr& message);

protected:
    void dispatch(const Message& message) override;
};

} // namespace zorv
