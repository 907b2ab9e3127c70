#pragma once

#include "transaction/PcMP200Transaction.h"

namespace zorv {

// The MP200 transaction of a UnionPay payment. A swiped card is not paid at
// once: its data is kept while the cardholder enters the PIN on the reader,
// then handed with the PIN block to the UnionPay signature scene, which
// sends the payment with the signature. A chip card is authorised as any
// chip card; when it asks for a signature, the same scene sends the advice.
// Tapped cards are refused. One transaction is one reading: a PIN block is
// a payment only with the swipe that is this reading's card, and with none
// (a PIN before the card, an ended reading's, or one for a swipe a chip
// replaced) it asks for nothing.
class PcMP200TransactionCup : public PcMP200Transaction {
public:
    void updateCardReadMode(const PaymentMethod& method) override;
    // The UnionPay signature scene: for the swipe, with its kept card data
    // and PIN block; for a chip's advice asking for a signature, with that
    // advice. The reader controller stops.
    virtual void showCupSignature(const MessagePtr& message);

protected:
    void dispatch(const Message& message) override;
    // A swipe kept for its PIN was the reading before's card.
    void readingStartsAgain() override { swipe_.reset(); }

private:
    // The last swipe this reading took and the PIN typed for it. They speak
    // for the payment only while that swipe is the reading's card: a chip
    // read after it replaces it, PIN and all.
    struct Swipe {
        MessagePtr message;
        QString pinBlock;
    };
    std::optional<Swipe> swipe_;
    // The swipe kept, while the reading's card is still that swipe.
    const Swipe* currentSwipe() const;
};

} // namespace zorv
