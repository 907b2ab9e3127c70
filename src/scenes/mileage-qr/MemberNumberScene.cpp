/*
 * Shared behaviour of the scenes that take a member number and ask for a mile accrual. A request
 * goes out through the payment ledger; an approval ends in the success scene, while a refusal
 * offers a retry or fails the payment, and a lost answer leads to the order inquiry, which can
 * still end in success, failure or cancellation. On these answer paths the ledger learns the
 * outcome before the next alert or scene appears. The transaction singleton carries ids and errors
 * onwards, and makers registered by kind let one input scene switch to another.
 */
#include "scenes/mileage-qr/MemberNumberScene.h"

#include "entities/PmInquiry.h"
#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmMileAccrual.h"
#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200Version.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/InputSuspension.h"
#include "transaction/OrderInquiryLoop.h"
#include "transaction/PcTransactionObj.h"

#include <map>
#include <typeinfo>

namespace zorv {

namespace {

std::map<MemberNumberScene::Kind, MemberNumberScene::Maker>& makers() {
    // Created on first use, so makers can be registered even during static initialisation.
    static std::map<MemberNumberScene::Kind, MemberNumberScene::Maker> installed;
    return installed;
}

// A null result matches neither cast and gives false, which lets storeOrderIds() accept null.
bool isAccrualResult(const BmEntity* result) {
    return dynamic_cast<const PmMileAccrual*>(result) ||
           dynamic_cast<const PmInquiryOrderInfo*>(result);
}

} // namespace

// Null when the kind has no maker or an empty one; switchTo() then stays on the present scene.
std::shared_ptr<MemberNumberScene> MemberNumberScene::make(Kind kind) {
    const auto it = makers().find(kind);
    return it != makers().end() && it->second ? it->second() : nullptr;
}

void MemberNumberScene::setMaker(Kind kind, Maker maker) {
    makers()[kind] = std::move(maker);
}

// Only an MP200 that is online can give false, since its version data is consulted in that case
// alone; another reader type or an offline MP200 counts as able to read.
bool MemberNumberScene::canReadMemberCard() {
    if (PcSystemConfig::cardReaderType() != CardReaderType::MP200)
        return true;
    if (!PcCardReaderMP200Controller::isCardReaderOnline())
        return true;
    return PcMP200Version::isCorrespondedAnaMileageAccrual(
        PcCardReaderMP200Controller::instance().mp200Data());
}

// ---- Sending and the answers ----

void MemberNumberScene::requestAccrual(
    const std::function<void(const MoneyPass& pass, ReplyAction approval, ReplyAction failure)>&
        send) {
    const std::weak_ptr<MemberNumberScene> weak =
        std::static_pointer_cast<MemberNumberScene>(shared_from_this());
    ledger().send(
        PaymentLedger::Ask::NewOrder, "mile accrual", [weak, &send](const MoneyPass& pass) {
            // One suspension, released by whichever answer comes first.
            auto suspension = std::make_shared<InputSuspension>();
            suspension->hold();
            send(
                pass,
                [suspension, weak](const std::shared_ptr<PmMileAccrual>& reply) {
                    // Released before the scene is looked up, so input comes back even when the
                    // scene is gone.
                    suspension->release();
                    if (const auto scene = weak.lock())
                        scene->accrualFinished(reply.get());
                },
                [suspension, self = weak.lock()](const std::shared_ptr<PmMileAccrual>& reply) {
                    // This callback owns the scene from the moment of sending, so a refused or
                    // lost answer can still be handled after the scene has been left.
                    suspension->release();
                    if (self)
                        self->handleAccrualFailure(reply);
                });
        });
}

// A null reply means the outcome is unknown, so the ledger is marked lost and nothing is stored as
// a refusal. A reply is a definite refusal, and its result code chooses between another attempt
// and the end of the payment.
void MemberNumberScene::handleAccrualFailure(const std::shared_ptr<PmMileAccrual>& reply) {
    // A lost answer may have credited the miles: only the inquiry can tell.
    if (!reply) {
        ledger().lost();
        return OrderInquiryLoop::showNoAnswerAlert(inquirySteps());
    }
    // Until a refusal offers another member (and the ledger clears them),
    // the refused answer's facts are the payment's.
    PcTransactionObj::storeAccrualFacts(reply.get());
    QString message = localizedString("connection_error");
    // Only a reply with status "failure" brings its own code and message; with another status the
    // connection error text stays and the stored error fields are left alone.
    if (reply->status == QLatin1String("failure")) {
        message = BrCommunicator::errorMessage(reply->resultCode);
        auto& s = PmTransactionEntity::instance();
        s.card.qlrsResultCode = reply->resultCode;
        s.errorMessage = message;
        s.card.qlrsMessage = reply->message;
    }
    storeOrderIds(reply.get());
    // Nothing was credited: after the retry code the member may be given
    // again, and nothing of the refused accrual is any answer's; after any
    // other the refusal is the payment's ending.
    if (reply->resultCode == retryInputCode()) {
        ledger().anotherAttemptAsked();
        showRetryInputAlert(message);
    } else {
        ledger().refused();
        showFailureAlert(message);
    }
}

void MemberNumberScene::storeOrderIds(const BmEntity* result) {
    if (!isAccrualResult(result))
        return;
    PmTransactionEntity::instance().card.takeOrderNumber(result->fieldText("orderID"));
    // An empty id does not overwrite a transaction id stored earlier.
    if (const QString id = result->fieldText("transactionID"); !id.isEmpty())
        PmTransactionEntity::instance().card.transactionID = id;
}

// Reached from a direct approval and from an inquiry that finds the order captured, so both record
// the result in the same way. The ledger is settled and the result stored before the success scene
// is built.
void MemberNumberScene::accrualFinished(const BmEntity* result) {
    ledger().decided();
    PcTransactionObj::handleMileAccrualResult(result, amount, goodsDescription);
    showAccrualResult();
}

// ---- The order inquiry ----

std::shared_ptr<const OrderInquirySteps> MemberNumberScene::inquirySteps() {
    // The steps hold the scene weakly, so an inquiry that ends after the scene is gone does
    // nothing here.
    const std::weak_ptr<MemberNumberScene> weak =
        std::static_pointer_cast<MemberNumberScene>(shared_from_this());
    const auto steps =
        OrderInquirySteps::ownedBy(weak, QStringLiteral("Zorv_error_a4"), sharedLedger());
    steps->captured = [weak](const std::shared_ptr<PmInquiryOrderInfo>& order) {
        if (const auto scene = weak.lock())
            scene->accrualFinished(order.get());
    };
    steps->ended = [weak](bool userGaveUp, const std::shared_ptr<PmInquiry>& reply) {
        if (const auto scene = weak.lock())
            scene->inquiryEnded(userGaveUp, reply.get());
    };
    return steps;
}

// Ending as cancelled needs all four: the inquiry was not given up, a reply exists, a cancel was
// kept, and the reply shows nothing was taken. If one is missing, for example a null reply, the
// payment ends as failed.
void MemberNumberScene::inquiryEnded(bool userGaveUp, const PmInquiry* reply) {
    // The person cancelled while the inquiry was out, and nothing stands.
    if (!userGaveUp && reply && person_.cancelKept() && reply->tookNothing()) {
        ledger().decided();
        return endCancelled();
    }
    inquiryFailed(userGaveUp, reply);
}

void MemberNumberScene::inquireOrder() {
    OrderInquiryLoop::inquire(inquirySteps());
}

void MemberNumberScene::showRetryDialog() {
    OrderInquiryLoop::showRetryAlert(inquirySteps());
}

void MemberNumberScene::inquiryFailed(bool communicationFailure, const PmInquiry* inquiry) {
    ledger().decided();
    stopObservingEvents();
    auto& s = PmTransactionEntity::instance();
    // Set before storeOrderIds() below, so that an order number in the inquiry's reply is taken
    // after the one in doubt.
    s.card.orderID = ledger().numberInDoubt(s.card.orderID);
    // Giving up the inquiry arrives here as a communication failure and gives 9009. An inquiry
    // that did end gives 9010 and marks the transaction incomplete, and its order ids are stored
    // when it has any.
    if (communicationFailure) {
        s.transactionErrorCode = QStringLiteral("9009");
        s.errorMessage = localizedString("connection_error_capture");
    } else {
        s.transactionErrorCode = QStringLiteral("9010");
        s.errorMessage = localizedString("ApplicationError");
        s.isTransactionIncompleteError = true;
        storeOrderIds(inquiry ? inquiry->orderInfo.get() : nullptr);
    }
    SelectNextScene::showPaymentFailure(sceneChanger(), failureGoods().get());
}

// ---- Endings ----

void MemberNumberScene::showFailureAlert(const QString& message) {
    stopObservingEvents();
    // The alert's button holds the scene strongly, because the scene changer and the goods are
    // taken from it only when the button is pressed.
    const auto self = std::static_pointer_cast<MemberNumberScene>(shared_from_this());
    PpAlertViewController::showEndingAlert(
        std::nullopt, message,
        [self] {
            SelectNextScene::showPaymentFailure(self->sceneChanger(), self->failureGoods().get());
        },
        localizedString("kq_t_006"));
}

// Only the failure scene is handled here; other ways of ending go to the base class. The failure
// is stored before the scene that reports it is shown.
void MemberNumberScene::runPersonEnding(const PersonEnding& ending) {
    if (ending.way != PersonEnding::Way::FailureScene)
        return MileInputGoodsInfo::runPersonEnding(ending);
    stopObservingEvents();
    ending.storeFailure();
    SelectNextScene::showPaymentFailure(sceneChanger(), failureGoods().get());
}

void MemberNumberScene::showAccrualResult() {
    stopObservingEvents();
    // The goods object is a temporary that this call keeps alive only until it returns, unless
    // someone else shares it.
    SelectNextScene::showPaymentSuccess(sceneChanger(), successGoods().get());
}

// The handler sits on the shared orientation manager, so the endings here clear it before they
// move on.
void MemberNumberScene::stopObservingEvents() {
    PcOrientationManager::instance().setCatchRotate({});
}

std::shared_ptr<MileInputGoodsInfo> MemberNumberScene::successGoods() const {
    return SelectNextScene::makeGoodsInfo(*this);
}

std::shared_ptr<MileInputGoodsInfo> MemberNumberScene::failureGoods() const {
    return SelectNextScene::makeGoodsInfo(*this, false);
}

// ---- Switching and buttons ----

void MemberNumberScene::endCancelled() {
    stopObservingEvents();
    cancelPayment();
}

// True only when the push was requested; each refusal leaves the present scene in place.
bool MemberNumberScene::switchTo(Kind kind) {
    // Another scene would ask for the miles again over the accrual out.
    if (!person_.mayLeave("switch of input"))
        return false;
    BcSceneChangerController* changer = sceneChanger();
    ViewController* active = changer ? changer->activeSceneViewController() : nullptr;
    // The active scene must have exactly this scene's dynamic type, and no transition may be
    // running; a second tap during the slide therefore pushes nothing. The null test has to come
    // first, because typeid reads through the pointer.
    if (!active || typeid(*active) != typeid(*this) || changer->isAnimating())
        return false;
    const std::shared_ptr<MemberNumberScene> next = make(kind);
    if (!next)
        return false;
    // The goods are copied before the push, so the next scene already has them when it appears.
    copyGoodsTo(*next);
    changer->pushSceneWithStyle(next, BcSceneChangerTransitionStyle::SlideRightToLeft);
    return true;
}

// Back is hidden when there is no earlier choice to return to: no amount view, and either fewer
// than two payment methods or one fixed by the parameters. With the amount view on, it is left as
// setupNavigationButtons() made it.
void MemberNumberScene::setupMemberNavigation(QAbstractButton* cancel, QAbstractButton* home,
                                              QAbstractButton* back) {
    setupNavigationButtons(cancel, home, back);
    const SdkPaymentParams& params = PmTransactionEntity::instance().sdkPaymentParameters;
    if (back && !params.showInputAmountView &&
        (PmPaymentConfigEntity::instance().paymentMethods().size() < 2 ||
         params.onlyPaymentMethodCode))
        back->setVisible(false);
}

// The handler gets neither of the two values passed by the subscription and has to read the
// version itself. A new call replaces the subscription held in versionObservation_.
void MemberNumberScene::observeReaderVersion(std::function<void()> changed) {
    versionObservation_ =
        PcCardReaderMP200Controller::instance().mp200Data()._mp200AppVersion().subscribe(
            [changed = std::move(changed)](auto&&, auto&&) { changed(); });
}

} // namespace zorv
