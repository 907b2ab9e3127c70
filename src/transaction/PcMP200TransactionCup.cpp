#include "transaction/PcMP200TransactionCup.h"
#include "transaction/TransactionShorthands.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/OrderIssueCancel.h"
#include "transaction/TransactionScenes.h"

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;

void logCupDrop(const PcBlueToothData& message, const char* why) {
    zlog(LogArea::Mp200).noquote() << "UnionPay transaction drops" << loggableKind(message) << why;
}

// The mileage member card takes no UnionPay messages.
bool takesCupMessages(const ViewController* scene) {
    const auto role = TransactionScenes::roleOf(scene);
    return role && *role != TransactionSceneRole::MemberCard;
}
} // namespace

void PcMP200TransactionCup::updateCardReadMode(const PaymentMethod& method) {
    PcMP200Transaction::updateCardReadMode(method);
    cardReadMode.set(0);
}

void PcMP200TransactionCup::dispatch(const Message& message) {
    BcSceneChangerController* changer = currentSceneChanger();
    if (!takesCupMessages(changer ? changer->activeSceneViewController() : nullptr))
        return logCupDrop(message, "on a scene that takes no reader messages");
    const std::optional<K> kind = message.kind();
    if (!kind)
        return logCupDrop(message, "of no kind");
    zlog(LogArea::Mp200).noquote() << "UnionPay transaction handles" << loggableKind(message);

    switch (*kind) {
    case K::Error:
        return handleCardReaderError(message.errorCode.value_or(QString()),
                                     message.errorTriggerCode.value_or(QString()));
    case K::TransactionCancel:
        return receiveTransactionCancel(message);
    case K::MSRCardInfo:
        // A card read afresh, after a retry refusal say: the swipe's own,
        // not the chip's before it, nor the PIN of a card before it.
        if (!takeNewCard(message, "UnionPay swipe", CardReadedType::Msr))
            return;
        issueUnionPaySwipeReference();
        swipe_ = Swipe{std::make_shared<Message>(message), QString()};
        return;
    case K::InputPIN:
        return showInputPINScene();
    case K::SelectICAppStart:
        return showSelectICAppScene();
    case K::SelectICAppEnd:
        return closeSelectICAppScene();
    case K::EMVCardInfo:
        // The chip replaces a swipe before it as the reading's card: a PIN
        // typed late for that swipe pays nothing (see currentSwipe).
        if (takeNewCard(message, "UnionPay chip card", CardReadedType::IC))
            sendEmvAuthorize(message);
        return;
    case K::EMVAdviceRequest:
        if (!mayAskForMoney(Ask::Advice, "advice"))
            return;
        if (message.isSignFlag())
            return showCupSignature(std::make_shared<Message>(message));
        return receiveEMVAdviceRequest(message);
    case K::EMVContactless:
    case K::RetryEMVContactless:
    case K::ContactlessAOSA: {
        const QString text = localizedString(QStringLiteral("Zorv_error_a2"));
        return notifyController([&text](ITransactionController& c) { c.showErrorMessage(text); });
    }
    case K::InputPINData: {
        // A PIN block with no card is no payment: it waits for the swipe.
        const Swipe* swipe = currentSwipe();
        if (!swipe)
            return logCupDrop(message, "with no swipe as this reading's card");
        // The signature scene pays the swiped card with an order of its own.
        if (!mayAskForMoney(Ask::NewOrder, "UnionPay signature"))
            return;
        // The PIN entered belongs to the swiped card: both go to the scene.
        swipe_->pinBlock = message.PINBlock.value_or(QString());
        return showCupSignature(swipe->message);
    }
    default:
        return logCupDrop(message, "of a kind without a handler");
    }
}

void PcMP200TransactionCup::showCupSignature(const MessagePtr& message) {
    if (!message || !beginEnding("UnionPay signature"))
        return;
    SelectNextScene::SignatureValues values;
    values.bluetoothData = message;
    const QString pin = message->PINBlock.value_or(QString());
    const Swipe* swipe = currentSwipe();
    if (swipe && swipe->message == message) {
        values.readerDeviceSN = message->deviceSN.value_or(QString());
        values.readerCardInfo = message->CardInfo.value_or(QString());
        values.readerKsn = message->KSN.value_or(QString());
        values.PINblock = pin.isEmpty() ? swipe->pinBlock : pin;
    } else {
        // A chip's advice: nothing of a swipe is this card's.
        values.PINblock = pin;
    }
    openSignature(true, values);
}

const PcMP200TransactionCup::Swipe* PcMP200TransactionCup::currentSwipe() const {
    // The reading's card is the session's: once another card (or none, the
    // reading over) is, the kept swipe speaks for nothing.
    if (!swipe_ || session().card.kind != CardReadedType::Msr)
        return nullptr;
    return &*swipe_;
}

} // namespace zorv
