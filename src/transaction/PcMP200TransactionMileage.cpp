// The member card: the accrual it calls for, the answer, and the inquiry that
// settles a lost answer.
#include "transaction/PcMP200TransactionMileage.h"
#include "transaction/TransactionShorthands.h"

#include "entities/PmInquiry.h"
#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmMileAccrual.h"
#include "gateway/BrCommunicator.h"
#include "gateway/QLRSError.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/OrderInquiryLoop.h"
#include "transaction/PcTransactionObj.h"
#include "transaction/TransactionScenes.h"

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;
using Send = PcBluetoothJSONSendMP200Data;

ViewController* activeScene() {
    BcSceneChangerController* changer = currentSceneChanger();
    return changer ? changer->activeSceneViewController() : nullptr;
}
} // namespace

// ---- The accrual (every MP200 transaction routes the member card here) ----

void PcMP200Transaction::sendMileAccrual(const Message& message) {
    ViewController* active = activeScene();
    const auto* goods = dynamic_cast<const MileInputGoodsInfo*>(active);
    if (!goods || !TransactionScenes::hasRole(active, TransactionSceneRole::MemberCard)) {
        zlog(LogArea::Mp200) << "member card dropped: the member-card scene is not on screen";
        return;
    }
    if (session().placticeMode) {
        // Practice credits no miles: the success scene shows the goods alone.
        if (!beginEnding("practice mileage"))
            return;
        session().fillPracticeResult();
        SelectNextScene::showPaymentSuccess(currentSceneChanger(),
                                            mileageGoodsInfo(currentSceneChanger()).get());
        PcCardReaderMP200Controller::instance().stop();
        return;
    }
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    sendMoney(Ask::NewOrder, "mile accrual", [self, goods, &message](const MoneyPass& pass) {
        self->requestStarted();
        self->accrualDecides_ = true;
        PcTransactionObj().sendMileAccrualByCard(
            pass, goods->orderReferenceId, goods->amount, goods->goodsDescription,
            message.deviceSN.value_or(QString()), message.msrTrack1Data.value_or(QString()),
            message.KSN.value_or(QString()), message.isJIS2(),
            [self](const std::shared_ptr<PmMileAccrual>& reply) {
                self->requestAnswered();
                self->ledger_->decided();
                self->mileAccrualFinished(reply.get());
            },
            [self](const std::shared_ptr<PmMileAccrual>& reply) {
                self->requestAnswered();
                // Without an answer the order inquiry settles whether the
                // miles were credited.
                if (reply)
                    self->ledger_->nothingTaken();
                else
                    self->ledger_->lost();
                self->mileAccrualFailed(reply);
            });
    });
}

void PcMP200Transaction::mileAccrualFinished(const BmEntity* result) {
    if (PcTransactionObj::storeAccrualFacts(result)) {
        session().card.takeOrderNumber(result->fieldText(QStringLiteral("orderID")));
        session().card.qlrsResultCode = result->fieldValue(QStringLiteral("resultCode")).toString();
    }
    finishMileAccrualWithSuccess();
}

void PcMP200Transaction::mileAccrualFailed(const std::shared_ptr<PmMileAccrual>& reply) {
    if (!reply)
        return OrderInquiryLoop::showNoAnswerAlert(mileInquirySteps());

    // Refused: the reader is back in charge (another card, or its error),
    // unless the host or the person called it off.
    accrualDecides_ = false;
    if (readerCalledOff_ && runReaderEnding())
        return;
    const QString code = reply->resultCode;
    sendToReader(Send::makeErrorMessage(code));
    qlrsErrorCode.set(code);
    const QString shown = reply->status == QLatin1String("failure")
                              ? BrCommunicator::errorMessage(code)
                              : localizedString("connection_error");
    // Until a refusal offers another member card (and the ledger clears
    // them), the refused answer's facts are the card's.
    PcTransactionObj::storeAccrualFacts(reply.get());
    if (QLRSErrors::isCardReadRetryCode(code)) {
        // The reader reads the member card again: nothing of the refused
        // accrual is that card's.
        ledger_->anotherAttemptAsked();
        PpAlertViewController::showMessage(shown);
        return;
    }
    // Until its alert is tapped the refusal is the payment's ending: a member
    // card read again meanwhile asks for nothing. The reader's word or the
    // host's leaving replaces it (refusalGivesWay).
    ledger_->refused();
    const std::shared_ptr<PcMP200Transaction> self = shared_from_this();
    PpAlertViewController::showEndingAlert(
        std::nullopt, shown,
        [self, reply, shown] {
            if (self->qlrsErrorCode.get() == QLatin1String("115") &&
                session().paymentMethod == PaymentMethod::anaMileage()) {
                // Another card may be read: the payment goes on, and
                // nothing of the refused accrual is the answer's.
                self->ledger_->anotherAttemptAsked();
                self->startMemberCardReading(session().placticeMode);
                return;
            }
            if (!self->mayEnd("mileage refusal"))
                return;
            session().card.qlrsResultCode = reply->resultCode;
            self->finishWithFailure(
                reply->orderID.isEmpty() ? std::nullopt : std::optional<QString>(reply->orderID),
                std::nullopt, shown);
        },
        localizedString("kq_t_006"),
        // Until the reader's word or the host's leaving takes the ending over.
        [ledger = ledger_] { return ledger->money() == Money::Refused; });
}

std::shared_ptr<const OrderInquirySteps> PcMP200Transaction::mileInquirySteps() {
    const std::weak_ptr<PcMP200Transaction> weak = weak_from_this();
    const auto steps = OrderInquirySteps::ownedBy(weak, QStringLiteral("Zorv_error_a4"), ledger_);
    steps->captured = [weak](const std::shared_ptr<PmInquiryOrderInfo>& order) {
        if (const auto t = weak.lock()) {
            t->ledger_->decided();
            t->mileAccrualFinished(order.get());
        }
    };
    steps->ended = [weak](bool userGaveUp, const std::shared_ptr<PmInquiry>& reply) {
        if (const auto t = weak.lock())
            t->decideMileAccrualAfterInquiry(userGaveUp, reply.get());
    };
    return steps;
}

void PcMP200Transaction::inquireMileAccrualOrder() {
    OrderInquiryLoop::inquire(mileInquirySteps());
}

void PcMP200Transaction::showMileAccrualRetryAlert() {
    OrderInquiryLoop::showRetryAlert(mileInquirySteps());
}

void PcMP200Transaction::decideMileAccrualAfterInquiry(bool userGaveUp, const PmInquiry* reply) {
    ledger_->decided();
    auto& s = session();
    s.card.orderID = ledger_->numberInDoubt(s.card.orderID);
    if (userGaveUp) {
        s.transactionErrorCode = QStringLiteral("9009");
        s.errorMessage = localizedString("connection_error_capture");
    } else {
        s.transactionErrorCode = QStringLiteral("9010");
        s.errorMessage = localizedString("ApplicationError");
        s.isTransactionIncompleteError = true;
        if (reply && reply->orderInfo) {
            PcTransactionObj::storeAccrualFacts(reply->orderInfo.get());
            s.card.takeOrderNumber(reply->orderInfo->orderID);
        }
    }
    finishWithFailure(std::nullopt, std::nullopt, std::nullopt);
}

// ---- The mileage transaction ----

void PcMP200TransactionMileage::receiveTransactionCancel(const Message& message) {
    if (!session().mp200TransactionObject)
        return;
    const QString fallback = localizedString("Dialog_C_1");
    const QString shown = message.cancelCode
                              ? PcBlueToothData::cancelMessage(*message.cancelCode, fallback)
                              : fallback;
    releaseWaitWithoutRequest();
    // The reader's word answers the refusal on screen in its place.
    refusalGivesWay();
    // The alert may outlive the accrual that was out: credited, the payment
    // has its ending and the reader reads no other member card.
    const std::weak_ptr<PcMP200Transaction> weak = weak_from_this();
    showReaderAlert(shown, [weak] {
        if (const auto t = weak.lock())
            t->startMemberCardReading(session().placticeMode);
    });
}

void PcMP200TransactionMileage::cardReaderDidDisconnect() {
    releaseWaitWithoutRequest();
    // A refusal on screen stays the payment's ending: a reader gone says
    // nothing about the member card it refused, and its alert waits behind.
    showReaderAlert(localizedString("CardReaderIsBusy"), {});
}

bool PcMP200Transaction::startMemberCardReading(bool isPractice) {
    if (!mayStartReading())
        return false;
    sendToReader(Send::makeJSONMessage(rawValue(K::TransactionInitForMileage),
                                       {{QStringLiteral("IsPractice"), isPractice}}));
    return true;
}

} // namespace zorv
