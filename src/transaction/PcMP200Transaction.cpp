#include "transaction/PcMP200Transaction.h"
#include "transaction/TransactionShorthands.h"

#include "gateway/QLRSError.h"
#include "gateway/ResultCodeContext.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/StringExtension.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "transaction/PcCardNumberHandler.h"
#include "transaction/TransactionScenes.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;
using Handler = void (PcMP200Transaction::*)(const PcBlueToothData&);
using Role = TransactionSceneRole;

// The kinds this transaction handles; every other kind is dropped.
const std::unordered_map<K, Handler>& handlers() {
    static const std::unordered_map<K, Handler> table{
        {K::Error, &PcMP200Transaction::receiveError},
        {K::TransactionCancel, &PcMP200Transaction::receiveTransactionCancel},
        {K::MP200Data, &PcMP200Transaction::receiveMP200Data},
        {K::MSRCardInfo, &PcMP200Transaction::receiveMSRCardInfo},
        {K::InputPIN, &PcMP200Transaction::receiveInputPIN},
        {K::SelectICAppStart, &PcMP200Transaction::receiveSelectICAppStart},
        {K::SelectICAppEnd, &PcMP200Transaction::receiveSelectICAppEnd},
        {K::EMVCardInfo, &PcMP200Transaction::receiveEMVCardInfo},
        {K::EMVAdviceRequest, &PcMP200Transaction::receiveEMVAdviceRequest},
        {K::EMVContactless, &PcMP200Transaction::receiveEMVContactless},
        {K::RetryEMVContactless, &PcMP200Transaction::receiveRetryEMVContactless},
        {K::ContactlessAOSA, &PcMP200Transaction::receiveContactlessAOSA},
        {K::MSRCardInfoForMileage, &PcMP200Transaction::receiveMSRCardInfoForMileage},
    };
    return table;
}

// The words with which the reader opens a reading: a card, or what it asks
// or tells before one.
constexpr K kNewReadingWords[] = {K::MSRCardInfo,     K::EMVCardInfo, K::EMVContactless,
                                  K::ContactlessAOSA, K::InputPIN,    K::SelectICAppStart};

bool opensAReading(const std::optional<K>& kind) {
    return kind && std::find(std::begin(kNewReadingWords), std::end(kNewReadingWords), *kind) !=
                       std::end(kNewReadingWords);
}

// The scenes during which the reader talks to the transaction.
bool takesReaderMessages(const ViewController* scene) {
    const std::optional<Role> role = TransactionScenes::roleOf(scene);
    return role.has_value(); // every role is such a scene
}

// The leading card digits travel on to the session as the reader sent them.
void copyTopDigits(const PcBlueToothData& message) {
    if (message.topDigitNumber)
        session().card.topDigitNumber = *message.topDigitNumber;
}

void logDrop(const PcBlueToothData& message, const char* why) {
    zlog(LogArea::Mp200).noquote() << "transaction drops" << loggableKind(message) << why;
}

// The services the screens reach the transaction through; installed with
// every transaction, so a reset of the services cannot leave them out.
void installScreenServices() {
    PcScreenServices::instance().cancelMp200Transaction = [](PcMP200Transaction& t) {
        t.cancelTransaction();
    };
    PcScreenServices::instance().abandonMp200Transaction = [](PcMP200Transaction& t) {
        return t.hostGaveUp();
    };
    ResultCodeContext::setThreeWayReadModeProvider([] {
        const auto& t = session().mp200TransactionObject;
        return t && t->cardReadMode.get() == 4;
    });
}
} // namespace

PcMP200Transaction::PcMP200Transaction()
    : emvAuthorizeFailureType(EmvAuthorizeFailureType::normal), ledger_(PaymentLedger::current()) {
    installScreenServices();
}

PcMP200Transaction::~PcMP200Transaction() = default;

// ---- Start ----

void PcMP200Transaction::startTransaction(bool init,
                                          std::shared_ptr<ITransactionController> controller) {
    transactionController = std::move(controller);
    needTransactionInit = init;
    // A new presentation of the card: nothing of an earlier reading's card
    // (its chip, a tap's method, its numbers, its order) is this one's; the
    // reading begins with no card's facts.
    reading_ = ledger_->beginReading();
    readingMethod_ = session().paymentMethod;
    registerWithReader(false);
}

void PcMP200Transaction::resumeTransaction(bool) {
    // Registering again must not cut a message the reader is in the middle of.
    // The card-reading scene beneath the prompt still owns the reading: it
    // keeps hearing its hint line and, should the reader come back after a
    // drop, starts the reading again. Registering again is no such return:
    // the reader is in the middle of the card's dialogue, which a start
    // would cut.
    needTransactionInit = false;
    registerWithReader(true);
    needTransactionInit = true;
}

void PcMP200Transaction::registerWithReader(bool keepPartialFrame) {
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    const std::weak_ptr<PcMP200Transaction> weak = self;
    reader().start([self] { self->cardReaderDidConnect(); },
                   [self] {
                       self->dropReaderMessages();
                       self->readerLostOrDropped();
                   },
                   [weak](const PcBlueToothDataPtr& message) {
                       if (auto t = weak.lock())
                           t->handleReaderData(message);
                   },
                   keepPartialFrame, self);
}

void PcMP200Transaction::notifyController(
    const std::function<void(ITransactionController&)>& call) {
    // The callee may replace the controller: keep it alive for the call.
    if (const auto controller = transactionController)
        call(*controller);
}

bool PcMP200Transaction::mayStartReading() const {
    // The payment has its ending (a success answered, say): a start would
    // open a reading that nobody finishes.
    if (ended_) {
        zlog(LogArea::Mp200) << "no reading starts once the payment reached its ending";
        return false;
    }
    // The payment no longer hears the reader (its loss ended the card's
    // reading, whatever reader came after it): a card read now would be read
    // for nobody.
    if (!reader().hears(this)) {
        zlog(LogArea::Mp200) << "no reading starts on a reader the payment no longer hears";
        return false;
    }
    // Out or standing, the money is the card's: a start would cut the card's
    // dialogue (the advice, the signature) that settles it.
    if (ledger_->money() == Money::None)
        return true;
    zlog(LogArea::Mp200) << "no reading starts while the card's money is"
                         << PaymentLedger::nameOf(ledger_->money());
    return false;
}

void PcMP200Transaction::cardReaderDidConnect() {
    if (!needTransactionInit)
        return;
    // A reader that comes back after its loss, or another that took over, is
    // the payment's reader again, whatever the money is doing: the payment
    // went on without it (a member card's accrual decides on its own), and
    // the member card it reads once the money has settled is heard. Only the
    // start waits for the money.
    readerLost_ = false;
    if (!mayStartReading()) {
        // The reader came back in the middle of the card's dialogue: it goes
        // on with the card, or shows that it lost it.
        cameBackOver_ = ledger_->stake();
        return;
    }
    if (std::exchange(readingStarted_, true))
        startReadingAgain();
    const bool practice = session().placticeMode;
    notifyController([practice](ITransactionController& c) { c.readerConnected(practice); });
    if (reader().mp200Data().mp200AppMyName().isEmpty())
        return;
    notifyController([practice](ITransactionController& c) { c.readerInfoReceived(practice); });
}

void PcMP200Transaction::startReadingAgain() {
    // The reader waits for a card anew, having dropped the card before: what
    // it said of that card and is still held (a PIN prompt behind a scene
    // change) asks for a dialogue that is gone, and no fact of that card (a
    // tap's AOSA, a swipe's PIN block, its data) speaks for the next one.
    if (!held_.empty())
        zlog(LogArea::Mp200) << "reading started again: dropped" << held_.size()
                             << "held messages of the reading before";
    held_.clear();
    aosaForTheNextTap_ = false;
    reading_ = ledger_->beginReading();
    session().paymentMethod = readingMethod_.value_or(session().paymentMethod);
    readingStartsAgain();
    // The PIN wait and the application choice asked about the card before,
    // and would stand over the next card's reading with only a Stop.
    closeCardPrompts();
}

void PcMP200Transaction::cardReaderDidDisconnect() {
    const QString message = localizedString(QStringLiteral("CardReaderIsBusy"));
    releaseWaitWithoutRequest();
    readerGivesUp(message, [message](PcMP200Transaction& t) {
        // An ending reached after the reader left (an answer in flight)
        // stands: the reader's loss is reported only when nothing else was.
        if (!t.mayEnd("reader loss"))
            return;
        session().transactionErrorCode = QStringLiteral("5003");
        t.finishWithFailure(std::nullopt, std::nullopt, message);
    });
    reader().stop();
}

void PcMP200Transaction::readerLostOrDropped() {
    // Called off, the reader is no longer the payment's: its loss is
    // dropped as its data is, and nothing waits behind an alert about it.
    if (readerCalledOff_) {
        zlog(LogArea::Mp200) << "reader lost after it was called off; dropped";
        releaseWaitWithoutRequest();
        return;
    }
    cardReaderDidDisconnect();
}

void PcMP200Transaction::dropReaderMessages() {
    // What the reader said before it went away asked for scenes it can no
    // longer answer; acting on it would bury the loss under them.
    readerLost_ = true;
    // Its dialogue about the card whose money is out went with it, even if
    // it comes back.
    cardLostOver_ = ledger_->stake();
    if (!held_.empty())
        zlog(LogArea::Mp200) << "reader lost: dropped" << held_.size() << "held messages";
    held_.clear();
}

void PcMP200Transaction::releaseWaitWithoutRequest() {
    if (requestsInFlight_ > 0 || !suspension_.held())
        return;
    closeNetworkIndicator();
    suspension_.release();
}

// ---- Dispatch ----

void PcMP200Transaction::handleReaderData(const MessagePtr& message) {
    if (!message)
        return;
    if (readerLost_)
        return logDrop(*message, "after the reader was lost");
    if (readerCalledOff_)
        return logDrop(*message, "after the reader was called off");
    BcSceneChangerController* changer = currentSceneChanger();
    if (!held_.empty() || closePromptsAfterChange_ || (changer && changer->isAnimating())) {
        // A scene change is running: the message waits for its end, behind
        // any that already wait and the closing of prompts it holds up.
        zlog(LogArea::Mp200).noquote() << "transaction holds" << loggableKind(*message);
        held_.push_back(message);
        scheduleDrain();
        return;
    }
    hear(*message);
}

void PcMP200Transaction::scheduleDrain() {
    if (drainScheduled_)
        return;
    drainScheduled_ = true;
    const std::weak_ptr<PcMP200Transaction> weak = shared_from_this();
    auto drain = [weak] {
        if (auto t = weak.lock()) {
            t->drainScheduled_ = false;
            t->drainHeldMessages();
        }
    };
    // Drained as the change ends, before input resumes: a prompt closed
    // while it was being pushed never stands on top taking taps, however
    // long the next turn of the loop takes to come.
    BcSceneChangerController* changer = currentSceneChanger();
    if (changer && changer->isAnimating())
        changer->afterChange(std::move(drain));
    else
        mainAsync(std::move(drain));
}

void PcMP200Transaction::drainHeldMessages() {
    while (closePromptsAfterChange_ || (!held_.empty() && !readerLost_)) {
        BcSceneChangerController* changer = currentSceneChanger();
        if (changer && changer->isAnimating()) {
            scheduleDrain();
            return;
        }
        // Prompts closed while a change ran go first: the messages held
        // behind them came after.
        if (closePromptsAfterChange_) {
            closeCardPrompts();
            continue;
        }
        const MessagePtr message = held_.front();
        held_.pop_front();
        hear(*message);
    }
}

bool PcMP200Transaction::readerLostTheCard(const Message& message) {
    // The mark speaks for the money the reader came back over, and for no
    // money after it (a card read again after a refusal, say).
    if (!ledger_->stillAt(cameBackOver_))
        return false;
    // A member card's accrual needs nothing more of the reader: its answer
    // decides, whatever the reader says.
    if (accrualDecides_)
        return false;
    if (!opensAReading(message.kind()))
        return false;
    // Back from a drop with the card's money out, the reader opens a new
    // reading: the card's dialogue is gone, and no advice or signature will
    // settle the money. It is settled as a lost reader's is.
    zlog(LogArea::Mp200).noquote()
        << "the reader came back without the card's dialogue:" << loggableKind(message);
    dropReaderMessages();
    readerLostOrDropped();
    return true;
}

void PcMP200Transaction::hear(const Message& message) {
    BcSceneChangerController* changer = currentSceneChanger();
    ViewController* active = changer ? changer->activeSceneViewController() : nullptr;
    if (TransactionScenes::isResultScene(active))
        return logDrop(message, "on a result scene");
    if (!session().mp200TransactionObject)
        return logDrop(message, "without a transaction in the session");
    if (!changer)
        return logDrop(message, "without a scene changer");
    if (!takesReaderMessages(active))
        return logDrop(message, "on a scene that takes no reader messages");
    if (readerLostTheCard(message))
        return;
    dispatch(message);
}

void PcMP200Transaction::dispatch(const Message& message) {
    const std::optional<K> kind = message.kind();
    if (!kind)
        return logDrop(message, "of no kind");
    const auto it = handlers().find(*kind);
    if (it == handlers().end())
        return logDrop(message, "of a kind without a handler");
    zlog(LogArea::Mp200).noquote() << "transaction handles" << loggableKind(message);
    (this->*(it->second))(message);
}

// ---- Handlers ----

void PcMP200Transaction::receiveError(const Message& message) {
    copyTopDigits(message);
    handleCardReaderError(message.errorCode.value_or(QString()),
                          message.errorTriggerCode.value_or(QString()));
}

void PcMP200Transaction::receiveMP200Data(const Message&) {
    if (!mayStartReading())
        return;
    const bool practice = session().placticeMode;
    notifyController([practice](ITransactionController& c) { c.readerInfoReceived(practice); });
}

bool PcMP200Transaction::takeNewCard(const Message& message, const char* what,
                                     CardReadedType kind) {
    // An AOSA word speaks for the card right behind it, taken or not, and
    // for no card after that one.
    const bool aosaForThisCard = std::exchange(aosaForTheNextTap_, false);
    if (!mayAskForMoney(Ask::NewOrder, what))
        return false;
    auto& s = session();
    // Only a tap pays with a method of its own; a chip or a stripe read
    // after a refused tap pays with the one the reading was started for.
    s.paymentMethod = kind == CardReadedType::Contactless
                          ? PaymentMethod::contactless()
                          : readingMethod_.value_or(s.paymentMethod);
    // The card replaces whatever one before it left, whole: its order, the
    // gateway's code and message, its chip and card fields. Only the tap's
    // AOSA, told in a word of its own right before the tap, is the tap's: an
    // earlier card's (a tap refused for a read-again, say) is not.
    CardFacts card;
    card.kind = kind;
    if (kind == CardReadedType::Contactless && aosaForThisCard)
        card.displayAOSA = s.card.displayAOSA;
    s.card = std::move(card);
    copyTopDigits(message);
    return true;
}

void PcMP200Transaction::endReading() {
    ledger_->endReading(reading_);
}

void PcMP200Transaction::cardRefusedReadAgain() {
    session().paymentMethod = readingMethod_.value_or(session().paymentMethod);
    // Its PIN wait and its application choice asked about the refused card;
    // left up, they would stand over the next card's reading (and its
    // payment) with only a Stop.
    closeCardPrompts();
}

void PcMP200Transaction::receiveMSRCardInfo(const Message& message) {
    if (!takeNewCard(message, "swiped card", CardReadedType::Msr))
        return;
    if (PcCardNumberHandler::isCupShinhanCardNumber(message.topDigitNumber))
        showCupShinhanSignature(message);
    else
        sendFastPayment(message);
}

void PcMP200Transaction::receiveInputPIN(const Message& message) {
    // The PIN is asked for the card about to be read; beside money of
    // another card its digits are not this payment's.
    if (ledger_->money() == Money::None)
        copyTopDigits(message);
    showInputPINScene();
}

void PcMP200Transaction::receiveEMVCardInfo(const Message& message) {
    if (takeNewCard(message, "chip card", CardReadedType::Emv))
        sendEmvAuthorize(message);
}

void PcMP200Transaction::receiveSelectICAppStart(const Message&) {
    showSelectICAppScene();
}

void PcMP200Transaction::receiveSelectICAppEnd(const Message&) {
    closeSelectICAppScene();
}

void PcMP200Transaction::receiveEMVAdviceRequest(const Message& message) {
    if (!mayAskForMoney(Ask::Advice, "advice"))
        return;
    if (!showSignatureBeforeAdvice(message))
        sendEmvAdvice(message);
}

void PcMP200Transaction::receiveTransactionCancel(const Message& message) {
    if (!session().mp200TransactionObject)
        return;
    const QString fallback = localizedString(QStringLiteral("Dialog_C_1"));
    const QString text = message.cancelCode
                             ? PcBlueToothData::cancelMessage(*message.cancelCode, fallback)
                             : fallback;
    readerGaveUp_ = true;
    releaseWaitWithoutRequest();
    readerGivesUp(text, [text](PcMP200Transaction& t) { t.endOnReaderCancel(text); });
}

void PcMP200Transaction::endOnReaderCancel(const QString& text) {
    BcSceneChangerController* changer = currentSceneChanger();
    if (changer && TransactionScenes::isResultScene(changer->activeSceneViewController()))
        return;
    if (!session().mp200TransactionObject || !mayEnd("reader cancel"))
        return;
    session().transactionErrorCode = QStringLiteral("9001");
    finishWithFailure(std::nullopt, std::nullopt, text);
}

void PcMP200Transaction::receiveEMVContactless(const Message& message) {
    if (takeNewCard(message, "tapped card", CardReadedType::Contactless))
        sendEmvclAuthorize(message);
}

void PcMP200Transaction::receiveContactlessAOSA(const Message& message) {
    // It tells of the tap to come: beside another card's money it is not
    // this payment's.
    if (!mayAskForMoney(Ask::NewOrder, "contactless AOSA"))
        return;
    session().paymentMethod = PaymentMethod::contactless();
    const QString aosa = message.AOSA.value_or(QString());
    // Only a whole number is shown: no space, no other character. A word
    // that is none tells no balance, and leaves the one told as it was.
    if (!StringExtension::isInteger(aosa))
        return;
    aosaForTheNextTap_ = true;
    session().card.displayAOSA = QString::number(aosa.toLongLong(nullptr, 10));
}

void PcMP200Transaction::receiveRetryEMVContactless(const Message&) {
    const QString text = localizedString(QStringLiteral("EMVCL_0x80000005"));
    notifyController([&text](ITransactionController& c) { c.showErrorMessage(text); });
}

void PcMP200Transaction::receiveMSRCardInfoForMileage(const Message& message) {
    sendMileAccrual(message);
}

// ---- Bookkeeping ----

void PcMP200Transaction::requestStarted() {
    ++requestsInFlight_;
    suspension_.hold();
}

void PcMP200Transaction::requestAnsweredKeepingWait() {
    if (requestsInFlight_ > 0)
        --requestsInFlight_;
}

void PcMP200Transaction::endWaitAfterThisStep() {
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    mainAsync([self] {
        closeNetworkIndicator();
        self->suspension_.release();
    });
}

void PcMP200Transaction::requestAnswered() {
    if (requestsInFlight_ > 0)
        --requestsInFlight_;
    suspension_.release();
}

bool PcMP200Transaction::mayEnd(const char* what) const {
    if (!ended_)
        return true;
    zlog(LogArea::Mp200) << "transaction already ended; dropped:" << what;
    return false;
}

bool PcMP200Transaction::beginEnding(const char* what) {
    if (!mayEnd(what))
        return false;
    ended_ = true;
    return true;
}

void PcMP200Transaction::sendToReader(const QString& text) {
    reader().send(text);
}

} // namespace zorv
