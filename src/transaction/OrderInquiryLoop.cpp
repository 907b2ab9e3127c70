/*
 * Settles a lost payment answer by alternating between alerts and gateway inquiries. The no-answer
 * alert starts an inquiry; its reply is classified by decide, which leads to one of the caller's
 * steps or to the retry alert, whose first button inquires again. The callbacks share ownership of
 * the steps, so these live on while an alert or a request is pending.
 */
#include "transaction/OrderInquiryLoop.h"

#include "entities/PmInquiry.h"
#include "gateway/requests/PrInquiry.h"
#include "model/PcLanguageManager.h"
#include "platform/foundation/Log.h"
#include "scenes/framework/PpAlertViewController.h"

namespace zorv {

using Steps = std::shared_ptr<const OrderInquirySteps>;

// The missing order record is tested first, so Captured is returned only when orderInfo is set and
// the captured step receives a record.
OrderInquiryLoop::Decision OrderInquiryLoop::decide(const PmInquiry& reply) {
    if (!reply.orderInfo || reply.isProcessedNotCaptured())
        return Decision::NotCaptured;
    if (reply.isCaptured())
        return Decision::Captured;
    // In process, or a record that tells nothing: only asking again can
    // settle it, and the user may still give up.
    return Decision::AskAgain;
}

void OrderInquiryLoop::showNoAnswerAlert(Steps steps) {
    const QString text = localizedString(steps->alertTextKey);
    PpAlertViewController::showEndingAlert(
        std::nullopt, text,
        [steps] {
            if (steps->ownerAlive())
                inquire(steps);
        },
        localizedString(QStringLiteral("kq_t_004")));
}

void OrderInquiryLoop::inquire(Steps steps) {
    steps->ledger->send(PaymentLedger::Ask::Inquiry, "order inquiry", [&steps](const MoneyPass&) {
        zlog(LogArea::Mp200) << "asking the gateway about the order";
        PrInquiry request;
        request.send(
            true,
            [steps](std::shared_ptr<PmInquiry> reply) {
                // No reply object proves nothing about the order, so the user is asked again
                // instead of the payment being ended.
                if (!reply)
                    return steps->ownerAlive() ? showRetryAlert(steps) : void();
                const Decision decision = decide(*reply);
                if (decision == Decision::Captured)
                    return steps->captured(reply->orderInfo);
                // From here on the outcome needs the owner; the captured case has already returned
                // above, before this check.
                if (!steps->ownerAlive())
                    return;
                if (decision == Decision::NotCaptured)
                    steps->ended(false, reply);
                else
                    showRetryAlert(steps);
            },
            [steps](std::shared_ptr<PmInquiry>) {
                // A failed inquiry leaves the order as unsettled as before, so whatever reply came
                // with it is not examined.
                if (steps->ownerAlive())
                    showRetryAlert(steps);
            });
    });
}

void OrderInquiryLoop::showRetryAlert(Steps steps) {
    PpAlertViewController::showEndingConfirm(
        std::nullopt, localizedString(steps->alertTextKey),
        localizedString(QStringLiteral("kq_t_002")),
        [steps] {
            if (steps->ownerAlive())
                inquire(steps);
        },
        localizedString(QStringLiteral("kq_t_003")),
        [steps] {
            if (steps->ownerAlive())
                steps->ended(true, nullptr);
        });
}

} // namespace zorv
