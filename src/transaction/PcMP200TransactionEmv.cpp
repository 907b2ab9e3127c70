// The contact chip payment: the online authorisation handed back to the
// card, and the advice that completes it, with the inquiry that settles a
// lost advice answer.
#include "transaction/PcMP200Transaction.h"
#include "transaction/TransactionShorthands.h"

#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvAuthorizeEntity.h"
#include "entities/PmInquiry.h"
#include "entities/PmInquiryOrderInfo.h"
#include "gateway/BrCommunicator.h"
#include "gateway/QLRSError.h"
#include "gateway/requests/PrEmvAdvice.h"
#include "gateway/requests/PrEmvAuthorize.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/PcDELProtocol.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/CardResultCopy.h"
#include "transaction/OrderInquiryLoop.h"

#include <QColor>

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;

// The chip dialogue's wait overlay: black at half opacity.
QColor chipWaitBackground() {
    return QColor::fromRgbF(0, 0, 0, 0.5);
}

QString refusalMessage(const QString& status, const QString& code) {
    return status == QLatin1String("failure") ? BrCommunicator::errorMessage(code)
                                              : localizedString(QStringLiteral("connection_error"));
}

} // namespace

// ---- Authorisation ----

void PcMP200Transaction::sendEmvAuthorize(const Message& message) {
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    sendMoney(Ask::NewOrder, "chip authorisation", [self, &message](const MoneyPass& pass) {
        const auto request = makeEmvAuthorizeRequest(
            message.deviceSN.value_or(QString()), message.CardInfo.value_or(QString()),
            message.KSN.value_or(QString()), message.AOSA.value_or(QString()),
            message.PINBlock.value_or(QString()));
        showNetworkIndicator(chipWaitBackground());
        self->requestStarted();
        request->send(
            pass, true,
            [self](std::shared_ptr<PmEmvAuthorizeEntity> reply) {
                self->emvAuthorizeApproved(reply);
            },
            [self](std::shared_ptr<PmEmvAuthorizeEntity> reply) {
                self->emvAuthorizeFailed(reply);
            });
    });
}

void PcMP200Transaction::emvAuthorizeApproved(const std::shared_ptr<PmEmvAuthorizeEntity>& reply) {
    if (!reply)
        return emvAuthorizeFailed(reply);
    if (readerGaveUp_ || ledger_->stillAt(cardLostOver_)) {
        // The reader gave up on the card, went away or was called off: it
        // will never ask for the advice, and the card must not keep the
        // approval.
        requestAnsweredKeepingWait();
        return withdrawApprovedOrder(reply->orderID);
    }
    ledger_->approved();
    if (PmTransactionEntity::isUnionPayChipRead()) {
        requestAnswered();
    } else {
        // The card finishes its dialogue with the gateway's data and asks
        // for the advice; the wait lasts until the advice's answer (or a
        // reader error). The request has just closed its own overlay.
        requestAnsweredKeepingWait();
        const std::weak_ptr<PcMP200Transaction> weak = shared_from_this();
        mainAsync([weak] {
            if (const auto t = weak.lock(); t && t->ledger_->money() == Money::Held)
                showNetworkIndicator(chipWaitBackground());
        });
    }
    sendEmvAuthorizeResultToReader(*reply);
}

void PcMP200Transaction::emvAuthorizeFailed(const std::shared_ptr<PmEmvAuthorizeEntity>& reply) {
    requestAnswered();
    if (reply)
        ledger_->nothingTaken();
    // Refused after the reader gave up (or the host left): nothing was
    // approved, and the reader's ending is the one kept. Unanswered, the
    // answer says that the server did not answer rather than that nothing
    // happened, whoever is there.
    if (reply && runReaderEnding())
        return;
    notifyController([&reply](ITransactionController& c) { c.requestFailed(reply.get()); });
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    const bool unionPayChip = PmTransactionEntity::isUnionPayChipRead();

    if (!reply)
        return endInDoubt(unionPayChip, localizedString(QStringLiteral("kq_t_006")));

    const QString code = reply->resultCode;
    const EmvAuthorizeFailureType type =
        QLRSErrors::emvAuthorizeFailureType(unlessEmpty(code), unlessEmpty(reply->emvData));
    emvAuthorizeFailureType = type;
    const bool toAdvice = type == EmvAuthorizeFailureType::toAdvice && !unionPayChip;
    if (!toAdvice)
        sendToReader(rawValue(K::Error) + PcDELProtocol::BT_SEPARATOR + code);
    qlrsErrorCode.set(code);
    const QString message = refusalMessage(reply->status, code);

    if (type == EmvAuthorizeFailureType::transactionFailure || unionPayChip) {
        endOnRefusal(message, [self, reply, message] {
            if (!self->mayEnd("refusal"))
                return;
            session().card.qlrsResultCode = reply->resultCode;
            session().card.qlrsMessage = reply->message;
            self->finishWithFailure(unlessEmpty(reply->orderID), std::nullopt, message);
        });
    } else if (toAdvice) {
        // The gateway wants the card to finish with an advice: the reader
        // goes on as after an approval, and that advice may go out.
        ledger_->declinedIntoAdvice(reading_, code);
        session().card.qlrsResultCode = reply->resultCode;
        session().card.qlrsMessage = reply->message;
        sendEmvAuthorizeResultToReader(*reply);
    } else {
        // The reader carries on, and reads a card again.
        chipRefusedReadAgain(code, message);
    }
}

void PcMP200Transaction::chipRefusedReadAgain(const QString& code, const QString& shown) {
    cardRefusedReadAgain();
    if (code == QLatin1String("104"))
        setCardReadModeOne();
    else if (code != QLatin1String("201"))
        PpAlertViewController::showMessage(shown);
}

// ---- Advice ----

void PcMP200Transaction::finishWithOutcome(bool approved) {
    if (!approved)
        return finishWithFailure(std::nullopt, std::nullopt, std::nullopt);
    if (beginEnding("approval"))
        SelectNextScene::showPaymentSuccess(currentSceneChanger());
}

void PcMP200Transaction::sendEmvAdvice(const Message& message) {
    const auto msg = std::make_shared<Message>(message);
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    sendMoney(Ask::Advice, "advice", [self, msg](const MoneyPass& pass) {
        const auto request = makeEmvAdviceRequest(
            msg->deviceSN.value_or(QString()), msg->CardInfo.value_or(QString()),
            msg->KSN.value_or(QString()), msg->isSignFlag(), msg->AOSA.value_or(QString()));
        // Input stays suspended from the authorisation; this keeps it so for
        // a disconnect while the advice is out.
        self->requestStarted();
        request->send(
            pass, true,
            [self, msg](std::shared_ptr<PmEmvAdviceEntity> reply) {
                self->requestAnsweredKeepingWait();
                if (self->readerGaveUp_)
                    return self->withdrawApprovedOrder(
                        reply ? std::optional<QString>(reply->orderID) : std::nullopt);
                if (!self->emvAdviceSucceeded(*msg, reply.get()))
                    self->finishWithOutcome(true);
                self->endWaitAfterThisStep();
            },
            [self, msg](std::shared_ptr<PmEmvAdviceEntity> reply) {
                self->emvAdviceRequestFailed(
                    msg, reply, [self](bool approved) { self->finishWithOutcome(approved); });
            });
    });
}

void PcMP200Transaction::emvAdviceRequestFailed(const MessagePtr& message,
                                                const std::shared_ptr<PmEmvAdviceEntity>& reply,
                                                Completion completion) {
    requestAnsweredKeepingWait();
    endWaitAfterThisStep();
    // Without an answer the order inquiry settles whether money was taken.
    if (reply)
        ledger_->nothingTaken();
    else
        ledger_->lost();
    notifyController([&reply](ITransactionController& c) { c.requestFailed(reply.get()); });
    emvAdviceFailed(message, reply, std::move(completion));
}

void PcMP200Transaction::sendEmvAdviceWithSignature(const MessagePtr& message,
                                                    const std::optional<QByteArray>& signData,
                                                    Completion completion) {
    if (!message)
        return;
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    // The caller's completion decides the scene during a UnionPay chip
    // reading; otherwise this transaction shows the outcome.
    const Completion outcome = [self, completion](bool approved) {
        if (completion && PmTransactionEntity::isUnionPayChipRead())
            completion(approved);
        else
            self->finishWithOutcome(approved);
    };
    // The reader's dialogue is over: only the ledger decides.
    const bool sent =
        ledger_->send(Ask::Advice, "advice with signature", [&](const MoneyPass& pass) {
            const auto request = makeEmvAdviceRequest(
                message->deviceSN.value_or(QString()), message->CardInfo.value_or(QString()),
                message->KSN.value_or(QString()), message->isSignFlag(),
                message->AOSA.value_or(QString()));
            adviceAfterSignature_ = true;
            requestStarted();
            request->sendWithSignature(
                pass, signData.value_or(QByteArray()),
                [self, message, outcome](std::shared_ptr<PmEmvAdviceEntity> reply) {
                    self->requestAnsweredKeepingWait();
                    if (!self->emvAdviceSucceeded(*message, reply.get()))
                        outcome(true);
                    self->endWaitAfterThisStep();
                },
                [self, message, outcome](std::shared_ptr<PmEmvAdviceEntity> reply) {
                    self->emvAdviceRequestFailed(message, reply, outcome);
                });
        });
    // What the ledger decided already is the payment's ending.
    if (!sent && completion)
        completion(false);
}

// ---- Advice results ----

bool PcMP200Transaction::emvAdviceSucceeded(const Message& message, const BmEntity* result) {
    const bool advice = dynamic_cast<const PmEmvAdviceEntity*>(result) != nullptr;
    if (!advice && !dynamic_cast<const PmInquiryOrderInfo*>(result))
        return false;
    if (message.isSignFlag() && !PmTransactionEntity::isUnionPayChipRead()) {
        // The signature step captures the payment; it needs only these.
        ledger_->approved();
        session().card.acquirerCode = result->fieldText("acquirerCode");
        finishWithSuccess(result->fieldText("orderID"), result->fieldText("jpo"),
                          result->fieldText("authCode"), result->fieldText("paymentTime"),
                          result->fieldText("transactionID"));
        return true;
    }
    ledger_->decided();
    session().paymentProcess = advice ? PaymentProcess::EmvAdvice : PaymentProcess::Inquiry;
    copyPaymentResult(*result, PaymentResultKind::EmvAdvice, session());
    return false;
}

void PcMP200Transaction::emvAdviceFailed(const MessagePtr& message,
                                         const std::shared_ptr<PmEmvAdviceEntity>& reply,
                                         Completion completion) {
    if (!reply)
        return OrderInquiryLoop::showNoAnswerAlert(
            emvAdviceInquirySteps(message, std::move(completion)));

    // Refused after the reader gave up: nothing was taken, and the reader's
    // ending is the one the merchant was shown.
    if (runReaderEnding())
        return;
    const QString code = reply->resultCode;
    sendToReader(rawValue(K::Error) + PcDELProtocol::BT_SEPARATOR + code);
    qlrsErrorCode.set(code);
    const QString shown = refusalMessage(reply->status, code);
    // A code that asks for the card again keeps the payment going only while
    // the reader can still read it; after the signature it ends the payment
    // as any refusal does, so the cardholder is not left on a scene that has
    // nothing more to send.
    if (QLRSErrors::isCardReadRetryCode(code) && !adviceAfterSignature_) {
        chipRefusedReadAgain(code, shown);
        return;
    }
    storeEmvAdviceOrderInfo(reply.get());
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    endOnRefusal(shown, [self, reply, shown, completion] {
        if (!self->mayEnd("advice refusal"))
            return;
        auto& s = session();
        s.card.qlrsResultCode = reply->resultCode;
        s.card.qlrsMessage = reply->message;
        if (PmTransactionEntity::isUnionPayChipRead() && completion) {
            // The completion's owner shows the one failure scene.
            s.card.takeOrderNumber(reply->orderID);
            if (!reply->cardNumber.isEmpty())
                s.card.cardNumber = reply->cardNumber;
            s.errorMessage = shown;
            completion(false);
            return;
        }
        self->finishWithFailure(unlessEmpty(reply->orderID), unlessEmpty(reply->cardNumber), shown);
    });
}

void PcMP200Transaction::storeEmvAdviceOrderInfo(const BmEntity* result) {
    if (!dynamic_cast<const PmEmvAdviceEntity*>(result) &&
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
PcMP200Transaction::emvAdviceInquirySteps(const MessagePtr& message, Completion completion) {
    const std::weak_ptr<PcMP200Transaction> weak = weak_from_this();
    const auto steps = OrderInquirySteps::ownedBy(weak, QStringLiteral("Zorv_error_a3"), ledger_);
    steps->captured = [weak, message,
                       completion](const std::shared_ptr<PmInquiryOrderInfo>& order) {
        const auto t = weak.lock();
        if (t && t->readerGaveUp_ && t->ledger_->money() == Money::InDoubt)
            return t->withdrawApprovedOrder(order ? std::optional<QString>(order->orderID)
                                                  : std::nullopt);
        if (t)
            t->ledger_->decided();
        if (t && message && t->emvAdviceSucceeded(*message, order.get()))
            return; // the signature scene finishes the payment
        if (completion)
            completion(true);
        else
            SelectNextScene::showPaymentSuccess(currentSceneChanger());
    };
    steps->ended = [weak, completion](bool userGaveUp, const std::shared_ptr<PmInquiry>& reply) {
        if (const auto t = weak.lock())
            t->decideEmvAdviceAfterInquiry(userGaveUp, reply.get(), completion);
    };
    return steps;
}

void PcMP200Transaction::inquireEmvOrder(const MessagePtr& message, Completion completion) {
    OrderInquiryLoop::inquire(emvAdviceInquirySteps(message, std::move(completion)));
}

void PcMP200Transaction::showEmvAdviceRetryAlert(const MessagePtr& message, Completion completion) {
    OrderInquiryLoop::showRetryAlert(emvAdviceInquirySteps(message, std::move(completion)));
}

void PcMP200Transaction::decideEmvAdviceAfterInquiry(bool userGaveUp, const PmInquiry* reply,
                                                     const Completion& completion) {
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
        storeEmvAdviceOrderInfo(reply ? reply->orderInfo.get() : nullptr);
    }
    if (completion)
        completion(false);
    else
        finishWithFailure(std::nullopt, std::nullopt, std::nullopt);
}

} // namespace zorv
