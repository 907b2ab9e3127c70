// The magnetic-stripe payment: one fast payment and its three outcomes.
#include "transaction/PcMP200Transaction.h"
#include "transaction/TransactionShorthands.h"

#include "gateway/BrCommunicator.h"
#include "gateway/QLRSError.h"
#include "gateway/requests/PrFastPayment.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/PcDELProtocol.h"

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;

} // namespace

void PcMP200Transaction::sendFastPayment(const Message& message) {
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    sendMoney(Ask::NewOrder, "fast payment", [self, &message](const MoneyPass& pass) {
        const auto request = makeFastPaymentRequest(message.deviceSN.value_or(QString()),
                                                    message.CardInfo.value_or(QString()),
                                                    message.KSN.value_or(QString()));
        self->requestStarted();
        request->send(
            pass,
            [self](std::shared_ptr<PmFastPayment> reply) { self->fastPaymentApproved(reply); },
            [self](std::shared_ptr<PmFastPayment> reply) { self->fastPaymentFailed(reply); });
    });
}

void PcMP200Transaction::fastPaymentApproved(const std::shared_ptr<PmFastPayment>& reply) {
    if (!reply)
        return fastPaymentFailed(reply);
    if (readerGaveUp_) {
        requestAnsweredKeepingWait();
        return withdrawApprovedOrder(reply->orderID);
    }
    requestAnswered();
    // Authorised only: the signature's capture completes it.
    ledger_->approved();
    session().card.acquirerCode = reply->acquirerCode;
    session().card.cardNumber = reply->cardNumber;
    finishWithSuccess(reply->orderID, reply->jpo, reply->authCode, reply->paymentTime,
                      reply->transactionID);
}

void PcMP200Transaction::fastPaymentFailed(const std::shared_ptr<PmFastPayment>& reply) {
    requestAnswered();
    notifyController([&reply](ITransactionController& c) { c.requestFailed(reply.get()); });
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();

    if (!reply)
        return endInDoubt(false, localizedString(QStringLiteral("Close")));
    ledger_->nothingTaken();

    // Refused after the reader gave up: nothing was taken, and the reader's
    // ending is the one the merchant was shown.
    if (runReaderEnding())
        return;

    const QString code = reply->resultCode;
    // Always in the legacy form, whatever form the reader speaks.
    sendToReader(rawValue(K::Error) + PcDELProtocol::BT_SEPARATOR + code);
    qlrsErrorCode.set(code);
    const QString message = reply->status == QLatin1String("failure")
                                ? BrCommunicator::errorMessage(code)
                                : localizedString(QStringLiteral("connection_error"));
    if (QLRSErrors::isCardReadRetryCode(code)) {
        // The card is read again; the reader carries on with its dialogue.
        cardRefusedReadAgain();
        if (code == QLatin1String("103"))
            setCardReadModeTwoOrFour();
        return;
    }
    endOnRefusal(message, [self, reply, message] {
        if (!self->mayEnd("refusal"))
            return;
        session().card.qlrsResultCode = reply->resultCode;
        session().card.qlrsMessage = reply->message;
        self->finishWithFailure(unlessEmpty(reply->orderID), unlessEmpty(reply->cardNumber),
                                message);
    });
}

} // namespace zorv
