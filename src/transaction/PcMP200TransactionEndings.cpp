// Endings, scene changes, card-read mode rules and the messages to the
// reader that belong to no card-data step.
#include "transaction/PcMP200Transaction.h"
#include "transaction/TransactionShorthands.h"

#include "entities/PmEmvAuthorizeEntity.h"
#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/OrderIssueCancel.h"
#include "transaction/TransactionScenes.h"

#include <QPointer>

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;
using Send = PcBluetoothJSONSendMP200Data;

ViewController* activeScene(BcSceneChangerController* changer) {
    return changer ? changer->activeSceneViewController() : nullptr;
}

void push(BcSceneChangerController* changer, std::shared_ptr<ViewController> scene) {
    if (scene)
        changer->pushSceneWithStyle(std::move(scene),
                                    BcSceneChangerTransitionStyle::SlideRightToLeft, [] {});
}

bool isPrompt(const ViewController* scene) {
    const std::optional<TransactionSceneRole> role = TransactionScenes::roleOf(scene);
    return role == TransactionSceneRole::InputPIN || role == TransactionSceneRole::SelectICApp;
}

// Takes out, unseen, the reader's prompts lying right beneath the scene on top.
void removePromptsBeneathTop(BcSceneChangerController& changer) {
    for (;;) {
        const auto& scenes = changer.childViewControllers();
        if (scenes.size() < 2 || !isPrompt(scenes[scenes.size() - 2].get()))
            return;
        changer.removeScene();
    }
}
} // namespace

// ---- Scene changes ----

bool PcMP200Transaction::promptShows(const char* what) const {
    if (ended_) {
        zlog(LogArea::Mp200) << "transaction ended; prompt not shown:" << what;
        return false;
    }
    // Beside another card's money the prompt would stand for a card the
    // payment cannot take.
    return mayAskForMoney(Ask::NewOrder, what);
}

void PcMP200Transaction::showInputPINScene() {
    if (!promptShows("PIN prompt"))
        return;
    BcSceneChangerController* changer = currentSceneChanger();
    ViewController* active = activeScene(changer);
    if (!active || TransactionScenes::hasRole(active, TransactionSceneRole::InputPIN))
        return;
    push(changer, TransactionScenes::makeInputPIN());
}

void PcMP200Transaction::closeInputPINScene() {
    BcSceneChangerController* changer = currentSceneChanger();
    if (TransactionScenes::hasRole(activeScene(changer), TransactionSceneRole::InputPIN))
        changer->popScene();
}

void PcMP200Transaction::closeCardPrompts() {
    BcSceneChangerController* changer = currentSceneChanger();
    if (changer && changer->isAnimating()) {
        // A prompt on its way in is on top only once the change ends, and
        // the changer takes no other change meanwhile: it closes then.
        closePromptsAfterChange_ = true;
        scheduleDrain();
        return;
    }
    closePromptsAfterChange_ = false;
    if (!changer || !isPrompt(activeScene(changer)))
        return;
    removePromptsBeneathTop(*changer);
    changer->popScene();
}

void PcMP200Transaction::showSelectICAppScene() {
    if (!promptShows("application choice"))
        return;
    BcSceneChangerController* changer = currentSceneChanger();
    if (!changer)
        return;
    // The reader repeats its prompt; one waiting scene is enough.
    if (TransactionScenes::hasRole(activeScene(changer), TransactionSceneRole::SelectICApp))
        return;
    push(changer, TransactionScenes::makeSelectICApp());
}

void PcMP200Transaction::closeSelectICAppScene() {
    BcSceneChangerController* changer = currentSceneChanger();
    if (TransactionScenes::hasRole(activeScene(changer), TransactionSceneRole::SelectICApp))
        changer->popScene();
}

// ---- Card-read mode ----

void PcMP200Transaction::updateCardReadMode(const PaymentMethod& method) {
    if (method == PaymentMethod::credit())
        cardReadMode.set(PcHttpConfig::instance().cardThreeWay() ? 4 : 0);
    else if (method == PaymentMethod::contactless())
        cardReadMode.set(3);
    else if (method == PaymentMethod::unionPay())
        cardReadMode.set(1);
}

void PcMP200Transaction::setCardReadModeOne() {
    cardReadMode.set(1);
    closeInputPINScene();
}

void PcMP200Transaction::setCardReadModeTwoOrFour() {
    cardReadMode.set(cardReadMode.get() == 4 ? 4 : 2);
    closeInputPINScene();
}

// ---- Endings ----

std::shared_ptr<MileInputGoodsInfo>
PcMP200Transaction::mileageGoodsInfo(BcSceneChangerController* changer) {
    ViewController* active = activeScene(changer);
    if (!TransactionScenes::hasRole(active, TransactionSceneRole::MemberCard))
        return nullptr;
    const auto* scene = dynamic_cast<const MileInputGoodsInfo*>(active);
    if (!scene)
        return nullptr;
    return SelectNextScene::makeGoodsInfo(*scene);
}

void PcMP200Transaction::finishWithFailure(const Text& orderId, const Text& cardNumber,
                                           const Text& errorMessage) {
    if (!beginEnding("failure"))
        return;
    auto& s = session();
    s.card.takeOrderNumber(orderId);
    if (cardNumber)
        s.card.cardNumber = cardNumber;
    if (errorMessage)
        s.errorMessage = errorMessage;
    BcSceneChangerController* changer = currentSceneChanger();
    if (!changer)
        return;
    const auto goods = mileageGoodsInfo(changer);
    SelectNextScene::showPaymentFailure(changer, goods.get());
}

void PcMP200Transaction::finishWithSuccess(const Text& orderId, const Text& jpo,
                                           const Text& authCode, const Text& time,
                                           const Text& transactionId) {
    if (!beginEnding("approval"))
        return;
    auto& s = session();
    s.card.takeOrderNumber(orderId);
    s.card.jpo = jpo;
    s.card.authorizedCode = authCode;
    s.card.paymentTime = time;
    s.card.transactionID = transactionId;
    openSignature(false);
}

bool PcMP200Transaction::showSignatureBeforeAdvice(const Message& message) {
    // Only a tap is signed for before its advice; a chip card's advice goes
    // first and asks for the signature itself, whatever method the payment
    // was asked with.
    if (session().card.kind != CardReadedType::Contactless || !message.isSignFlag())
        return false;
    if (beginEnding("signature before advice"))
        openSignature(false);
    return true;
}

void PcMP200Transaction::openSignature(bool unionPay,
                                       const SelectNextScene::SignatureValues& values) {
    releaseWaitWithoutRequest();
    BcSceneChangerController* changer = currentSceneChanger();
    const QPointer<BcSceneChangerController> weak(changer);
    SelectNextScene::showSignature(changer, unionPay, values, [weak] {
        if (weak)
            removePromptsBeneathTop(*weak);
    });
    reader().stop();
}

void PcMP200Transaction::showCupShinhanSignature(const Message& message) {
    // The signature scene pays the card with an order of its own.
    if (!mayAskForMoney(Ask::NewOrder, "UnionPay signature") || !beginEnding("UnionPay signature"))
        return;
    issueUnionPaySwipeReference();
    SelectNextScene::SignatureValues values;
    values.readerDeviceSN = message.deviceSN;
    values.PINblock = message.PINBlock;
    values.readerCardInfo = message.CardInfo;
    values.readerKsn = message.KSN;
    openSignature(true, values);
}

void PcMP200Transaction::finishMileAccrualWithSuccess() {
    BcSceneChangerController* changer = currentSceneChanger();
    if (!changer || !beginEnding("mileage success"))
        return;
    const auto goods = mileageGoodsInfo(changer);
    SelectNextScene::showPaymentSuccess(changer, goods.get());
    reader().stop();
}

// ---- The reader gives up ----

void PcMP200Transaction::keepReaderEnding(ReaderEnding ending) {
    if (ending && !readerEnding_)
        readerEnding_ = std::move(ending);
}

void PcMP200Transaction::readerGivesUp(const QString& text, ReaderEnding ending) {
    // A reader that gave up reads this card no more; a refusal that gives
    // way to it leaves nothing standing for that card. The gateway's decline
    // of the card into the advice the card will now never send is not such
    // a refusal: whatever the reader's ending, the decline is the answer.
    refusalGivesWay();
    if (ledger_->readerGaveUp(reading_))
        ending = [](PcMP200Transaction& t) {
            t.endOnDecline();
        };
    // An ending the gateway's answer decided stays the one on screen.
    const Money money = ledger_->money();
    if (money == Money::Unanswered || money == Money::Refused || money == Money::Decided) {
        zlog(LogArea::Mp200) << "the reader gave up after the gateway's answer decided the "
                                "payment; that answer stays the ending";
        return;
    }
    keepReaderEnding(std::move(ending));
    // A reader that gave up never asks for the advice: nothing would complete
    // the approval on the card, or release it, but its withdrawal.
    if (money == Money::Held && !ended_)
        withdrawApprovedOrder();
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    showReaderAlert(
        text,
        [self] {
            // While money is out, its answer runs the ending.
            if (!self->ledger_->stands())
                self->runReaderEnding();
        },
        true);
}

void PcMP200Transaction::endOnDecline() {
    if (!session().mp200TransactionObject || !mayEnd("decline"))
        return;
    // The card's facts hold the decline's code and order: the answer's.
    finishWithFailure(std::nullopt, std::nullopt,
                      BrCommunicator::errorMessage(session().card.qlrsResultCode));
}

bool PcMP200Transaction::readerAlertDue() const {
    return ledger_->money() != Money::InDoubt && !endingOnScreen_;
}

bool PcMP200Transaction::readerAlertEndsThePayment() const {
    return readerEnding_ && readerAlertDue() && !ledger_->stands();
}

void PcMP200Transaction::showReaderAlert(const QString& text, std::function<void()> action,
                                         bool endsThePayment) {
    if (!readerAlertDue()) {
        zlog(LogArea::Mp200) << "reader alert not shown: the gateway's answer holds the screen";
        return;
    }
    // In place of another alert it comes up a moment later; by then the
    // gateway's answer may hold the screen. Over that answer's alert it would
    // hide its ending from whoever answers the alert on top (the stand-in of
    // a host that took its window back), and the payment would never end.
    const std::weak_ptr<PcMP200Transaction> weak = weak_from_this();
    auto due = [weak] {
        const auto t = weak.lock();
        return !t || t->readerAlertDue();
    };
    const QString ok = localizedString(QStringLiteral("kq_t_006"));
    if (!endsThePayment)
        return PpAlertViewController::showAlert(std::nullopt, text, std::move(action), ok,
                                                std::move(due));
    PpAlertViewController::showEndingAlert(
        std::nullopt, text, std::move(action), ok,
        [weak] {
            const auto t = weak.lock();
            return t && t->readerAlertEndsThePayment();
        },
        std::move(due));
}

void PcMP200Transaction::showEndingAlert(const QString& text, std::function<void()> ending,
                                         const QString& buttonTitle) {
    endingOnScreen_ = true;
    PpAlertViewController::showEndingAlert(std::nullopt, text, std::move(ending), buttonTitle);
}

bool PcMP200Transaction::runReaderEnding() {
    const auto ending = std::exchange(readerEnding_, nullptr);
    if (!ending)
        return false;
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    ending(*self);
    return true;
}

void PcMP200Transaction::withdrawApprovedOrder(const std::optional<QString>& number) {
    if (ledger_->money() == Money::Withdrawing)
        return;
    session().card.takeOrderNumber(number);
    zlog(LogArea::Mp200) << "approval the payment cannot keep; withdrawing the order";
    ledger_->approved();
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    ledger_->send(Ask::Withdrawal, "withdrawal", [self](const MoneyPass&) {
        sendOrderIssueCancel(
            [self](bool terminated, const std::shared_ptr<PmOrderIssueCancelEntity>& reply) {
                self->endWaitAfterThisStep();
                if (terminated) {
                    self->ledger_->nothingTaken();
                    self->runReaderEnding();
                    return;
                }
                self->ledger_->decided();
                self->readerEnding_ = nullptr;
                self->endOnOrderMayStand(BrCommunicator::errorMessage(
                    reply ? std::optional<QString>(reply->resultCode) : std::nullopt));
            });
    });
}

void PcMP200Transaction::endOnOrderMayStand(const QString& reason) {
    if (session().mp200TransactionObject.get() != this || !mayEnd("order may stand"))
        return;
    // The code says so on its own, whether the reader, its loss or the host
    // gave the payment up.
    recordOrderMayStand(QStringLiteral("9010"), reason);
    finishWithFailure(std::nullopt, std::nullopt, reason);
}

void PcMP200Transaction::endInDoubt(bool unionPayChip, const QString& buttonTitle) {
    ledger_->unanswered();
    // Whatever the reader called for before, it would tell the merchant that
    // nothing stands.
    readerEnding_ = nullptr;
    sendToReader(rawValue(K::NoServerResponse));
    const QString message = localizedString(QStringLiteral("connection_error"));
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    showEndingAlert(
        message,
        [self, message, unionPayChip] {
            if (!self->mayEnd("no answer"))
                return;
            session().card.orderID = self->ledger_->numberInDoubt(session().card.orderID);
            QString shown = message;
            if (unionPayChip) {
                shown = localizedString(QStringLiteral("Text_014_4"));
                session().transactionErrorCode = QStringLiteral("9009");
                session().errorMessage = shown;
                session().isTransactionIncompleteError = true;
            } else {
                session().transactionErrorCode = QStringLiteral("1006");
            }
            self->finishWithFailure(std::nullopt, std::nullopt, shown);
        },
        buttonTitle);
}

void PcMP200Transaction::endOnRefusal(const QString& text, std::function<void()> ending) {
    ledger_->refused();
    showEndingAlert(text, std::move(ending), localizedString(QStringLiteral("kq_t_006")));
}

void PcMP200Transaction::refusalGivesWay() {
    if (ledger_->money() != Money::Refused || !refusalGivesWayToReader())
        return;
    zlog(LogArea::Mp200) << "the refusal on screen gives way to the reader or the host";
    ledger_->nothingTaken();
}

bool PcMP200Transaction::mayAskForMoney(Ask ask, const char* what) const {
    if (readerGaveUp_) {
        zlog(LogArea::Mp200) << "the reader gave up; no money is asked for:" << what;
        return false;
    }
    return ledger_->mayAsk(ask, what, reading_);
}

bool PcMP200Transaction::sendMoney(Ask ask, const char* what,
                                   const std::function<void(const MoneyPass&)>& send) {
    return mayAskForMoney(ask, what) && ledger_->send(ask, reading_, what, send);
}

// ---- The host gives up ----

bool PcMP200Transaction::hostGaveUp() {
    if (ended_ || session().mp200TransactionObject.get() != this)
        return false;
    if (hostLeft_)
        return true;
    refusalGivesWay();
    // Over a scene of its own, or with something of its own under way, the
    // payment is the transaction's; a scene that sends its own request over
    // the member card's (a typed or scanned member number) ends it itself.
    using Role = TransactionSceneRole;
    const std::optional<Role> role = TransactionScenes::roleOf(activeScene(currentSceneChanger()));
    const bool reading = role && role != Role::Signature && role != Role::CupSignature;
    if (!reading && requestsInFlight_ == 0 && !ledger_->stands() && !readerEnding_)
        return false;
    zlog(LogArea::Mp200) << "the host took its window back; the payment ends as the reader's would";
    hostLeft_ = true;
    callOffReader();
    // The gateway's answer is on screen with its ending: the stand-in taps it.
    if (endingOnScreen_)
        return true;
    keepReaderEnding([](PcMP200Transaction& t) { t.endCancelled(); });
    if (ledger_->money() == Money::Held)
        withdrawApprovedOrder();
    // Otherwise a request's answer, or the inquiry's, runs the ending.
    else if (requestsInFlight_ == 0 && !ledger_->stands())
        runReaderEnding();
    return true;
}

void PcMP200Transaction::callOffReader() {
    // Once, whoever calls it off: the person's second tap in the second
    // before the doubt's alert comes up, or the host after the person, would
    // tell the reader again each time.
    if (!std::exchange(readerCalledOff_, true))
        cancelTransaction();
    held_.clear();
    // An approval from now on is withdrawn; a member card's accrual decides
    // the payment here as it does after the reader's error.
    if (!accrualDecides_)
        readerGaveUp_ = true;
}

void PcMP200Transaction::endCancelled() {
    if (session().mp200TransactionObject.get() != this || !beginEnding("cancelled"))
        return;
    releaseWaitWithoutRequest();
    reader().stop();
    session().sdkPaymentFinishStatus.set(
        SdkPaymentProgresses::rawValue(SdkPaymentProgress::Cancel));
}

// ---- The person stops ----

bool PcMP200Transaction::moneyDecides() const {
    return !ended_ && (ledger_->stands() || endingOnScreen_);
}

bool PcMP200Transaction::personMayLeave() const {
    if (!moneyDecides())
        return true;
    zlog(LogArea::Mp200) << "the person would leave while the money decides; the control waits";
    return false;
}

bool PcMP200Transaction::personStops(const PersonEnding& ending) {
    if (!moneyDecides()) {
        cancelTransaction();
        return false;
    }
    zlog(LogArea::Mp200) << (readerCalledOff_ ? "the person stopped again; the stop kept waits"
                                              : "the person stopped while the money decides; its "
                                                "ending answers")
                         << ending.name();
    callOffReader();
    // The person acted after the reader's alert: the person's ending is the
    // one the merchant chose, and replaces the reader's. A doubt or a
    // gateway's answer on screen ends the payment on its own alert, and this
    // ending never runs.
    readerEnding_ = [ending](PcMP200Transaction& t) {
        t.endOnPersonEnding(ending);
    };
    if (ledger_->money() == Money::Held)
        withdrawApprovedOrder();
    return true;
}

void PcMP200Transaction::endOnPersonEnding(const PersonEnding& ending) {
    if (ending.cancels())
        return endCancelled();
    if (session().mp200TransactionObject.get() != this || !mayEnd("person's ending"))
        return;
    if (ending.way == PersonEnding::Way::FailsAtOnce) {
        if (beginEnding("person's ending"))
            ending.failAtOnce();
        return;
    }
    ending.storeFailure();
    finishWithFailure(std::nullopt, std::nullopt, ending.message());
}

// ---- Messages to the reader ----

void PcMP200Transaction::sendEmvAuthorizeResultToReader(const PmEmvAuthorizeEntity& entity) {
    session().card.takeOrderNumber(entity.orderID);
    session().card.cvmType = entity.cvmType;
    const QString length = QString::number(entity.emvData.size());
    sendToReader(Send::makeEMVAuthorizeMessage(entity.emvData, length));
}

void PcMP200Transaction::cancelTransaction() {
    endReading();
    const QString kind = rawValue(K::TransactionCancel);
    if (reader().mp200Data().isMP200DataFormatJSON())
        sendToReader(Send::makeJSONMessage(
            kind,
            {{QStringLiteral("CancelCode"), rawValue(PcBlueToothData::BTCancelCode::ZORV2_APP)}}));
    else
        sendToReader(Send::makeKindMessage(kind));
}

void PcMP200Transaction::sendChangeReadyWait() {
    sendToReader(Send::makeKindMessage(rawValue(K::ChangeReadyWait)));
}

} // namespace zorv
