#pragma once

#include "scenes/framework/PaymentLedger.h"

#include <QString>
#include <functional>
#include <memory>

namespace zorv {

class PmInquiry;
class PmInquiryOrderInfo;

// What one payment step does around the inquiry that settles its lost
// answer. The steps are the caller's; the loop only decides between them.
struct OrderInquirySteps {
    // Steps whose owner is alive as long as `owner` is, with that alert
    // text, asking after the lost answer `ledger` holds in doubt.
    static std::shared_ptr<OrderInquirySteps> ownedBy(std::weak_ptr<const void> owner,
                                                      QString alertTextKey,
                                                      std::shared_ptr<PaymentLedger> ledger) {
        auto steps = std::make_shared<OrderInquirySteps>();
        steps->alertTextKey = std::move(alertTextKey);
        steps->ledger = std::move(ledger);
        steps->ownerAlive = [owner = std::move(owner)] {
            return !owner.expired();
        };
        return steps;
    }

    // Key of the text of the alerts that ask to confirm the result.
    QString alertTextKey;
    // The payment's money: each inquiry goes out through it, and only while
    // the answer it asks after is in doubt there.
    std::shared_ptr<PaymentLedger> ledger;
    // The order proved captured: the payment succeeded. Runs even when the
    // owner is gone, so an approval is never lost.
    std::function<void(const std::shared_ptr<PmInquiryOrderInfo>& order)> captured;
    // The order proved not captured (with that reply), or the user gave up
    // asking (no reply).
    std::function<void(bool userGaveUp, const std::shared_ptr<PmInquiry>& reply)> ended;
    // False once the owner is gone: its alerts and replies are then dropped.
    std::function<bool()> ownerAlive = [] {
        return true;
    };
};

// Asks the gateway about the current order reference until the order is
// known captured, known not captured, or the user gives up; there is no
// limit on how often the user asks. A reply that says neither (the order
// still in process, or a record in doubt) asks the user again.
class OrderInquiryLoop {
public:
    enum class Decision { NotCaptured, Captured, AskAgain };
    static Decision decide(const PmInquiry& reply);

    // The answer was lost: one button, "kq_t_004", that starts the inquiry.
    // Its alerts carry the payment's ending: nothing replaces them.
    static void showNoAnswerAlert(std::shared_ptr<const OrderInquirySteps> steps);
    static void inquire(std::shared_ptr<const OrderInquirySteps> steps);
    // Two buttons: "kq_t_002" asks again, "kq_t_003" gives up.
    static void showRetryAlert(std::shared_ptr<const OrderInquirySteps> steps);

private:
    OrderInquiryLoop() = delete;
};

} // namespace zorv
