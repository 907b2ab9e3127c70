#pragma once

#include "transaction/PcMP200Transaction.h"

namespace zorv {

// The MP200 transaction of a member-card mileage accrual. While the reader
// waits for a member card, its cancel key and a lost connection leave the
// payment open: the reader is asked to wait again after the cancel, and the
// merchant is told the reader is busy when it goes; while the order inquiry
// settles a lost accrual answer, neither shows (the accrual decides).
class PcMP200TransactionMileage : public PcMP200Transaction {
public:
    void receiveTransactionCancel(const Message& message) override;
    void cardReaderDidDisconnect() override;
    bool refusalGivesWayToReader() const override { return true; }
};

} // namespace zorv
