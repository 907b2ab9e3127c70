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
    ViewController* active = changer ? changer->activeSceneViewController() : nullptr;
    if (TransactionScenes::isResultScene(active))
        return logCupDrop(message, "on a result scene");
    if (!session().mp200TransactionObject)
        return logCupDrop(message, "without a transaction in the session");
    if (!changer)
        return logCupDrop(message, "without a scene changer");
    if (!takesCupMessages(active))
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
        issueSwipeOrderReference();
        PINblock.clear();
        readerDeviceSN = message.deviceSN.value_or(QString());
        readerCardInfo = message.CardInfo.value_or(QString());
        readerKsn = message.KSN.value_or(QString());
        bluetoothData = std::make_shared<Message>(message);
        return;
    case K::InputPIN:
        return showInputPINScene();
    case K::SelectICAppStart:
        return showSelectICAppScene();
    case K::SelectICAppEnd:
        return closeSelectICAppScene();
    case K::EMVCardInfo:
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
    case K::InputPINData:
        // A PIN block with no card is no payment: it waits for the swipe.
        if (!bluetoothData)
            return logCupDrop(message, "with no swipe taken in this reading");
        // The signature scene pays the swiped card with an order of its own.
        if (!mayAskForMoney(Ask::NewOrder, "UnionPay signature"))
            return;
        // The PIN entered belongs to the swiped card: both go to the scene.
        PINblock = message.PINBlock.value_or(QString());
        return showCupSignature(bluetoothData);
    default:
        return logCupDrop(message, "of a kind without a handler");
    }
}

void PcMP200TransactionCup::showCupSignature(const MessagePtr& message) {
    if (!message || !beginEnding("UnionPay signature"))
        return;
    SelectNextScene::SignatureValues values;
    values.readerDeviceSN = readerDeviceSN;
    const QString pin = message->PINBlock.value_or(QString());
    values.PINblock = pin.isEmpty() ? PINblock : pin;
    values.bluetoothData = message;
    values.readerCardInfo = readerCardInfo;
    values.readerKsn = readerKsn;
    openSignature(true, values);
}

} // namespace zorv
