// The tapped card: one authorisation, captured at once unless the card asks
// for a signature, and the inquiry that settles a lost captured answer.
#include "transaction/PcMP200Transaction.h"
#include "transaction/TransactionShorthands.h"

#include "entities/PmEmvclAuthorizeEntity.h"
#include "entities/PmInquiry.h"
#include "entities/PmInquiryOrderInfo.h"
#include "gateway/BrCommunicator.h"
#include "gateway/QLRSError.h"
#include "gateway/requests/PrEmvclAuthorize.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "reader/mp200/PcDELProtocol.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/CardResultCopy.h"
#include "transaction/OrderInquiryLoop.h"

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;

} // namespace

// The message is copied into shared ownership, and the callbacks hold both it and this
// transaction, because the gateway answers after this call has returned. The answer goes to
// emvclAuthorizeSucceeded or emvclAuthorizeFailed, and withCapture travels along so that a missing
// answer can be judged by whether the request could have taken money.
void PcMP200Transaction::sendEmvclAuthorize(const Message& message) {
    const auto msg = std::make_shared<Message>(message);
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    sendMoney(Ask::NewOrder, "contactless authorisation", [self, msg](const MoneyPass& pass) {
        // Without a signature the gateway captures at once.
        const bool withCapture = !msg->isSignFlag();
        const auto request = makeEmvclAuthorizeRequest(
            msg->deviceSN.value_or(QString()), msg->CardInfo.value_or(QString()),
            msg->KSN.value_or(QString()), msg->isSignFlag(), msg->AOSA.value_or(QString()),
            msg->isTxnOnline(), msg->PINBlock.value_or(QString()));
        self->requestStarted();
        request->send(
            pass,
            [self, msg, withCapture](std::shared_ptr<PmEmvclAuthorizeEntity> reply) {
                // An empty reply counts as no answer even on the success path. It is handed on
                // before requestAnswered, since emvclAuthorizeFailed makes that call itself.
                if (!reply)
                    return self->emvclAuthorizeFailed(msg, withCapture, reply);
                self->requestAnswered();
                self->emvclAuthorizeSucceeded(*msg, reply.get());
            },
            [self, msg, withCapture](std::shared_ptr<PmEmvclAuthorizeEntity> reply) {
                self->emvclAuthorizeFailed(msg, withCapture, reply);
            });
    });
}

// Serves both the direct authorisation answer and the order found by the inquiry; the entity's
// type tells them apart. Any other type, or null, fails both casts and leaves ledger and session
// untouched.
void PcMP200Transaction::emvclAuthorizeSucceeded(const Message& message, const BmEntity* result) {
    const bool direct = dynamic_cast<const PmEmvclAuthorizeEntity*>(result) != nullptr;
    if (!direct && !dynamic_cast<const PmInquiryOrderInfo*>(result))
        return;
    const Money money = ledger_->money();
    // Must run before the ledger is told of the approval, as it reads the state that approved or
    // decided would change. A payment approved after the reader gave up is withdrawn by its order
    // number instead of being shown as a success.
    if (readerGaveUp_ && (money == Money::Out || money == Money::InDoubt))
        return withdrawApprovedOrder(result->fieldText("orderID"));
    if (message.isSignFlag()) {
        // Authorised without capture: the signature step captures it.
        ledger_->approved();
        session().card.acquirerCode = result->fieldText("acquirerCode");
        finishWithSuccess(result->fieldText("orderID"), result->fieldText("jpo"),
                          result->fieldText("authCode"), result->fieldText("paymentTime"),
                          result->fieldText("transactionID"));
        return;
    }
    // Without a signature the capture came with the authorisation, so nothing more is to be sent
    // and the ledger closes here. The same tapped card is recorded as EmvclAuthorize when answered
    // directly, but as Inquiry when its answer was lost and the inquiry found the order.
    ledger_->decided();
    session().paymentProcess = direct ? PaymentProcess::EmvclAuthorize : PaymentProcess::Inquiry;
    copyPaymentResult(*result, PaymentResultKind::Contactless, session());
    finishWithOutcome(true);
}

// Three endings part here. No reply with capture goes to the order inquiry; no reply without
// capture, as when the card asks for a signature, ends in doubt with a message; a reply is a
// refusal, which either lets the card be read again or ends the payment.
void PcMP200Transaction::emvclAuthorizeFailed(
    const MessagePtr& message, bool withCapture,
    const std::shared_ptr<PmEmvclAuthorizeEntity>& reply) {
    requestAnswered();
    // Without an answer to a capture the order inquiry settles whether money
    // was taken.
    if (reply || !withCapture)
        ledger_->nothingTaken();
    else
        ledger_->lost();
    notifyController([&reply](ITransactionController& c) { c.requestFailed(reply.get()); });
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();

    if (!reply && withCapture)
        return OrderInquiryLoop::showNoAnswerAlert(emvclInquirySteps(message));
    // Refused after the reader gave up: nothing was taken, and the reader's
    // ending is the one the merchant was shown. Unanswered, no inquiry
    // settles it: whether the host is there or not, the answer says that
    // the server did not answer rather than that nothing happened.
    if (reply && runReaderEnding())
        return;
    if (!reply)
        return endInDoubt(false, localizedString(QStringLiteral("kq_t_006")));

    const QString code = reply->resultCode;
    // From here the reply is known to exist. The reader gets the error kind, the separator and the
    // result code as one text.
    sendToReader(rawValue(K::Error) + PcDELProtocol::BT_SEPARATOR + code);
    qlrsErrorCode.set(code);
    const QString shown = reply->status == QLatin1String("failure")
                              ? BrCommunicator::errorMessage(code)
                              : localizedString(QStringLiteral("connection_error"));
    // Returns before any order data is stored or an ending begun, so the payment stays open for
    // the next reading. Code 103 also changes the card read mode.
    if (QLRSErrors::isCardReadRetryCode(code)) {
        // The reader reads the card again; no message.
        cardRefusedReadAgain();
        if (code == QLatin1String("103"))
            setCardReadModeTwoOrFour();
        return;
    }
    storeEmvclOrderInfo(reply.get());
    // The closure owns the reply and the transaction because it may outlast this call. The
    // refusal's code and message reach the session only once mayEnd agrees, so they do not
    // overwrite the data of a payment that has already ended.
    endOnRefusal(shown, [self, reply, shown] {
        if (!self->mayEnd("contactless refusal"))
            return;
        session().card.qlrsResultCode = reply->resultCode;
        session().card.qlrsMessage = reply->message;
        self->finishWithFailure(unlessEmpty(reply->orderID), std::nullopt, shown);
    });
}

// Accepts the authorisation reply or the inquiry's order and ignores anything else, null included.
// An empty card number or provider code leaves the value already in the session.
void PcMP200Transaction::storeEmvclOrderInfo(const BmEntity* result) {
    if (!dynamic_cast<const PmEmvclAuthorizeEntity*>(result) &&
        !dynamic_cast<const PmInquiryOrderInfo*>(result))
        return;
    auto& s = session();
    s.card.takeOrderNumber(result->fieldText("orderID"));
    if (const QString v = result->fieldText("cardNumber"); !v.isEmpty())
        s.card.cardNumber = v;
    if (const QString v = result->fieldText("cardProviderCode"); !v.isEmpty())
        s.card.cardProviderCode = v;
}

std::shared_ptr<const OrderInquirySteps>
PcMP200Transaction::emvclInquirySteps(const MessagePtr& message) {
    // The steps hold the transaction weakly, so a pending inquiry does not keep it alive.
    const std::weak_ptr<PcMP200Transaction> weak = weak_from_this();
    const auto steps = OrderInquirySteps::ownedBy(weak, QStringLiteral("Zorv_error_a3"), ledger_);
    // A captured order means the money was taken, so success is shown even if the transaction is
    // gone by then.
    steps->captured = [weak, message](const std::shared_ptr<PmInquiryOrderInfo>& order) {
        if (const auto t = weak.lock(); t && message)
            t->emvclAuthorizeSucceeded(*message, order.get());
        else
            SelectNextScene::showPaymentSuccess(currentSceneChanger());
    };
    // With the transaction gone there is nothing left to decide, and the result is dropped.
    steps->ended = [weak](bool userGaveUp, const std::shared_ptr<PmInquiry>& reply) {
        if (const auto t = weak.lock())
            t->decideEmvclAfterInquiry(userGaveUp, reply.get());
    };
    return steps;
}

void PcMP200Transaction::inquireEmvclOrder(const MessagePtr& message) {
    OrderInquiryLoop::inquire(emvclInquirySteps(message));
}

void PcMP200Transaction::showEmvclRetryAlert(const MessagePtr& message) {
    OrderInquiryLoop::showRetryAlert(emvclInquirySteps(message));
}

// Ends a payment the inquiry could not show as captured. Giving up yields 9009; otherwise the code
// is 9010, the transaction is marked incomplete and whatever order data the reply holds is kept.
void PcMP200Transaction::decideEmvclAfterInquiry(bool userGaveUp, const PmInquiry* reply) {
    ledger_->decided();
    auto& s = session();
    s.card.orderID = ledger_->numberInDoubt(s.card.orderID);
    if (userGaveUp) {
        s.transactionErrorCode = QStringLiteral("9009");
        s.errorMessage = localizedString(QStringLiteral("connection_error_capture"));
    } else {
        s.transactionErrorCode = QStringLiteral("9010");
        s.errorMessage = localizedString(QStringLiteral("ApplicationError"));
        s.isTransactionIncompleteError = true;
        storeEmvclOrderInfo(reply ? reply->orderInfo.get() : nullptr);
    }
    const bool hasOrder = reply && reply->orderInfo;
    // The texts are already in the session, so only the order number is passed, and only when the
    // inquiry returned an order.
    finishWithFailure(hasOrder ? std::optional<QString>(reply->orderInfo->orderID) : std::nullopt,
                      std::nullopt, std::nullopt);
}

} // namespace zorv
