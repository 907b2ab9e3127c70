// The card-reading scene on the iPos reader: the scene answers the adapter's
// delegate calls and sends the gateway requests itself. Logs name events
// only; card data, key serial numbers and chip data never reach them.
#include "scenes/card/PsCardRead.h"

#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvAuthorizeEntity.h"
#include "entities/PmFastPayment.h"
#include "entities/PmInquiry.h"
#include "gateway/BrCommunicator.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "gateway/QLRSError.h"
#include "gateway/requests/PrEmvAdvice.h"
#include "gateway/requests/PrEmvAuthorize.h"
#include "gateway/requests/PrFastPayment.h"
#include "gateway/requests/PrInquiry.h"
#include "model/DeviceIdiom.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "model/SdkPaymentProgress.h"
#include "platform/foundation/Log.h"
#include "reader/ipos/PcIposCardInfo.h"
#include "scenes/card/IposReaderLink.h"
#include "scenes/card/PaymentResultCopy.h"
#include "scenes/card/PsEmvAppliSelect.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/InputSuspension.h"
#include "transaction/OrderInquiryLoop.h"
#include "transaction/OrderIssueCancel.h"
#include "transaction/PcCardNumberHandler.h"
#include "transaction/PcTransactionController.h"

#include <QColor>

namespace zorv {

namespace {

IposReaderLink& reader() {
    return IposReaderLink::current();
}

PmTransactionEntity& session() {
    return PmTransactionEntity::instance();
}

std::optional<QString> unlessEmpty(const QString& value) {
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// The chip authorisation's wait overlay: black at half opacity.
QColor chipWaitBackground() {
    return QColor::fromRgbF(0, 0, 0, 0.5);
}

// What the user reads about a refused request.
QString gatewayMessage(const ICommonEntity& reply) {
    return reply.status == QLatin1String("failure") ? BrCommunicator::errorMessage(reply.resultCode)
                                                    : localizedString("connection_error");
}

void storeFailedReply(const ICommonEntity& reply) {
    session().card.qlrsResultCode = reply.resultCode;
    session().card.qlrsMessage = reply.message;
}

// The application's input, held while one money request of the scene is
// out: a tap then would withdraw, cancel or leave beside the money, whose
// answer decides; and the wait overlay is no guard, since any other call's
// reply closes the one overlay there is. Each of the request's answers is
// wrapped in answered(), which gives input back before the answer acts, so
// the alert or scene it brings takes taps. A request dropped unanswered
// gives it back with its answers.
class MoneyOutHold {
public:
    MoneyOutHold() : suspension_(std::make_shared<InputSuspension>()) { suspension_->hold(); }

    template <class Answer> auto answered(Answer answer) const {
        return [suspension = suspension_, answer = std::move(answer)](auto&&... reply) {
            suspension->release();
            answer(std::forward<decltype(reply)>(reply)...);
        };
    }

private:
    std::shared_ptr<InputSuspension> suspension_;
};

// The one way the scene's money requests go out (its fast payment, the
// chip's authorisation and advice, the inquiry after a lost answer, the
// withdrawal of an approval it cannot keep): through the ledger, with input
// held until the request answers.
using MoneySend = std::function<void(const MoneyPass&, const MoneyOutHold&)>;
bool sendHoldingInput(PaymentLedger& ledger, PaymentLedger::Ask ask, PaymentLedger::Reading reading,
                      const char* what, const MoneySend& send) {
    return ledger.send(ask, reading, what,
                       [&](const MoneyPass& pass) { send(pass, MoneyOutHold()); });
}

void iposLog(const char* event) {
    zlog(LogArea::Scene) << "[PsCardRead] iPos" << event;
}

enum class Reaction { Failure, Retry };
struct StateReaction {
    iPosReaderState state;
    Reaction reaction;
    const char* key;
};
using S = iPosReaderState;
// Reader states that end the payment (after the failure alert) or leave the
// scene ready for another start (after the retry alert). The few states with
// reactions of their own are handled beside this table; the rest change
// nothing but the stored result and error.
constexpr StateReaction kStateReactions[] = {
    {S::Canceled, Reaction::Failure, "TR_CANCEL"},
    {S::Terminated, Reaction::Failure, "TR_TERMINATED"},
    {S::Select_APP_FAIL, Reaction::Failure, "TR_SELECT_APP_FAIL"},
    {S::Card_BLOCKED_OR_NO_EMV_APP, Reaction::Failure, "TR_CARD_BLOCKED_OR_NO_EMV_APPS"},
    {S::Declined, Reaction::Failure, "TR_DECLINED"},
    {S::Cmd_TIMEOUT, Reaction::Retry, "IPOS_CMD_TIMEOUT"},
    {S::Card_READER_BUSY, Reaction::Retry, "IPOS_DEVICE_BUSY"},
    {S::Application_ERROR, Reaction::Failure, "ApplicationError"},
    {S::Timer_OUT, Reaction::Retry, "IPOS_TIMEOUT"},
    {S::Swipe_FAIL_3TIMES, Reaction::Retry, "TR_NONE"},
    {S::Capk_FAIL, Reaction::Failure, "TR_CAPK_FAIL"},
    {S::Device_ERROR, Reaction::Failure, "TR_DEVICE_ERROR"},
    {S::Card_NOT_SUPPORTED, Reaction::Failure, "TR_CARD_NOT_SUPPORTED"},
    {S::Missing_MANDATORY_DATA, Reaction::Failure, "TR_MISSING_MANDATORY_DATA"},
    {S::Invalid_ICC_DATA, Reaction::Failure, "TR_INVALID_ICC_DATA"},
    {S::Fallback, Reaction::Failure, "TR_FALLBACK"},
    {S::Cmd_NOT_AVAILABLE, Reaction::Failure, "IPOS_CMD_NOT_AVAILABLE"},
    {S::Input_OUT_OF_RANGE, Reaction::Failure, "IPOS_INPUT_OUT_OF_RANGE"},
    {S::Input_INVALID_FORMAT, Reaction::Failure, "IPOS_INPUT_INVALID_FORMAT"},
    {S::Input_ZERO_VALUES, Reaction::Failure, "IPOS_INPUT_ZERO_VALUES"},
    {S::Input_INVALID, Reaction::Failure, "IPOS_INPUT_INVALID"},
    {S::Crc_ERROR, Reaction::Failure, "IPOS_CRC_ERROR"},
    {S::Comm_ERROR, Reaction::Failure, "IPOS_COMM_ERROR"},
    {S::Mac_ERROR, Reaction::Failure, "IPOS_MAC_ERROR"},
    {S::Unknown, Reaction::Failure, "IPOS_UNKNOWN"},
    {S::Wr_DATA_ERROR, Reaction::Failure, "IPOS_WR_DATA_ERROR"},
    {S::Emv_APP_CFG_ERROR, Reaction::Failure, "IPOS_EMV_APP_CFG_ERROR"},
    {S::Emv_CAPK_CFG_ERROR, Reaction::Failure, "IPOS_EMV_CAPK_CFG_ERROR"},
    {S::Apdu_ERROR, Reaction::Failure, "IPOS_EMV_APDU_ERROR"},
    {S::Icc_ONLINE_TIMEOUT, Reaction::Failure, "IPOS_ICC_ONLINE_TIMEOUT"},
};

} // namespace

// ---- Ready ----

void PsCardRead::updateIposImage() {
    showPicture(session().placticeMode ? QStringLiteral("iposreader_swipe")
                                       : QStringLiteral("iposreader_swipe-insert"));
}

void PsCardRead::attachIposReader() {
    const std::shared_ptr<PsCardRead> scene = self();
    reader().setDelegate(std::shared_ptr<iPosReaderDelegate>(scene, this));
    std::weak_ptr<PsCardRead> weak = scene;
    reader().requestMicrophonePermission(
        [weak] {
            if (const auto s = weak.lock())
                s->showIposReady();
        },
        [weak] {
            iposLog("microphone refused");
            PpAlertViewController::showAlert(
                std::nullopt, localizedString("MicOffAlert"),
                [weak] {
                    if (const auto s = weak.lock())
                        s->personEndsPayment(PersonEnding::microphoneRefused());
                    else
                        PersonEnding::microphoneRefused().failAtOnce();
                },
                QStringLiteral("OK"));
        });
}

void PsCardRead::showIposReady() {
    updateIposImage();
    const bool present = reader().isPosExist();
    updateIposGuide(present);
    if (!present)
        return;
    showNetworkIndicator();
    if (buttonStartReading)
        buttonStartReading->setEnabled(false);
    iposBusy_ = true;
    std::weak_ptr<PsCardRead> weak = self();
    reader().resetPos([weak] {
        if (const auto s = weak.lock()) {
            closeNetworkIndicator();
            s->iposBusy_ = false;
            s->onReaderConnectionChanged(reader().isPosExist());
        }
    });
}

void PsCardRead::updateIposGuide(bool connected) {
    // Winding up, the ending shows what follows; Start is not offered.
    if (iposWindingUp())
        return;
    // An approval that stands is not read over: Cancel and Back withdraw
    // it, as the signature's Return does before it brings the person back.
    const bool ready = connected && reader().isIdle() && !ledger().stands();
    showGuidance(ready ? "Text_008_7" : "Text_008_6");
    if (buttonStartReading)
        buttonStartReading->setEnabled(ready);
}

void PsCardRead::onReaderConnectionChanged(bool connected) {
    if (!connected && (iposBusy_ || iposRetryReset_) && isActiveScene()) {
        iposLog("reader lost during a reading");
        if (buttonStartReading)
            buttonStartReading->setEnabled(false);
        session().readerEndsPayment(TransactionResult::DeviceError, std::nullopt);
        iposReaderEnds(localizedString("CardReaderError_TransactionFail"), false);
        return;
    }
    updateIposGuide(connected);
}

void PsCardRead::onTapStart(QObject*) {
    iposLog("start");
    if (session().placticeMode)
        reader().useOnlySwipeCard();
    // A new presentation of the card: nothing an earlier reading's card or
    // its answers left is this one's (the reading begins with no card's
    // facts). Nor has any answer waived this cardholder's signature.
    reader().setNeedSignature(true);
    errorMessageLabel->clear();
    buttonStartReading->setEnabled(false);
    iposBusy_ = true;
    iposReading_ = IposReading::Card;
    iposChipStarted_ = false;
    iposLedgerReading_ = ledger().beginReading();
    showNetworkIndicator();
    reader().startTrade();
}

void PsCardRead::iposWaitingForCard() {
    showGuidance("Text_008_3");
    closeNetworkIndicator();
}

// ---- Swipe ----

void PsCardRead::iposSwipeDataReady(const ipos::PcIposCardInfo& cardData) {
    if (iposDropsReaderWord("swipe") || iposDropsWordAfterReading("swipe") ||
        !iposMayAskNewOrder("swipe"))
        return;
    iposLog("swipe");
    // The reader has done its part: from here the gateway decides, and
    // losing the reader ends nothing.
    iposBusy_ = false;
    iposReadingOver();
    if (session().placticeMode) {
        session().fillPracticeResult();
        session().card.cardNumber = cardData.maskedPAN;
        SelectNextScene::showSignature(sceneChanger());
        return;
    }
    if (!PcCardNumberHandler::isCupShinhanCardNumber(cardData.maskedPAN)) {
        sendFastPayment(cardData);
        return;
    }
    if (session().paymentPlan == PaymentPlan::Lump)
        goToCupSignature(cardData);
    else
        showErrorText(localizedString("Zorv_error_a2"));
}

void PsCardRead::sendFastPayment(const ipos::PcIposCardInfo& cardData) {
    const auto request = PcTransactionController::makeFastPaymentRequest(
        cardData.cardReaderId, cardData.encrypedData, cardData.ksn);
    std::weak_ptr<PsCardRead> weak = self();
    sendHoldingInput(ledger(), PaymentLedger::Ask::NewOrder, PaymentLedger::noReading,
                     "fast payment", [&](const MoneyPass& pass, const MoneyOutHold& hold) {
                         request->send(
                             pass, hold.answered([weak](std::shared_ptr<PmFastPayment> reply) {
                                 const auto s = weak.lock();
                                 if (!s)
                                     return;
                                 if (!reply)
                                     return s->fastPaymentFailed(nullptr);
                                 // Approved: it stands until the signature's capture or a
                                 // withdrawal, whatever scene shows meanwhile.
                                 s->ledger().approved();
                                 if (s->iposWindingUp())
                                     return s->iposWithdraw(reply->orderID);
                                 session().card.acquirerCode = reply->acquirerCode;
                                 session().card.cardNumber = reply->cardNumber;
                                 s->goToSignature(reply->orderID, reply->jpo, reply->authCode,
                                                  reply->paymentTime, reply->transactionID);
                             }),
                             hold.answered([weak](std::shared_ptr<PmFastPayment> reply) {
                                 if (const auto s = weak.lock()) {
                                     if (reply)
                                         s->ledger().nothingTaken();
                                     s->fastPaymentFailed(reply);
                                 }
                             }));
                     });
}

void PsCardRead::fastPaymentFailed(const std::shared_ptr<PmFastPayment>& reply) {
    if (!reply) {
        iposLog("fast payment unanswered");
        return iposEndUnanswered();
    }
    // Refused: nothing was taken, and the payment's ending is decided.
    if (iposWindingUp())
        return iposEndIfSettled();
    const QString& code = reply->resultCode;
    zlog(LogArea::Scene) << "[PsCardRead] iPos fast payment refused" << code;
    const QString message = gatewayMessage(*reply);
    if (code == QLatin1String("103") || code == QLatin1String("201")) {
        showErrorText(localizedString(QStringLiteral("result_code_") + code));
        return;
    }
    storeFailedReply(*reply);
    if (QLRSErrors::isCardReadRetryCode(code)) // "104", "107"
        iposEndRefused(std::nullopt, std::nullopt, message);
    else
        iposEndRefused(unlessEmpty(reply->orderID), unlessEmpty(reply->cardNumber), message);
}

void PsCardRead::goToSignature(const Text& orderID, const Text& jpo, const Text& authorizedCode,
                               const Text& paymentTime, const Text& transactionID) {
    session().card.takeOrderNumber(orderID);
    session().card.jpo = jpo;
    session().card.authorizedCode = authorizedCode;
    session().card.paymentTime = paymentTime;
    session().card.transactionID = transactionID;
    SelectNextScene::showSignature(sceneChanger());
}

void PsCardRead::goToCupSignature(const ipos::PcIposCardInfo& cardData) {
    issueUnionPaySwipeReference();
    SelectNextScene::SignatureValues values;
    values.readerDeviceSN = cardData.cardReaderId;
    values.PINblock = QString();
    values.readerCardInfo = cardData.encrypedData;
    values.readerKsn = cardData.ksn;
    SelectNextScene::showSignature(currentSceneChanger(), true, values);
}

// ---- Chip ----

void PsCardRead::sendEmvAuthorize(const ipos::PcIposCardInfo& cardData) {
    if (iposDropsReaderWord("online authorisation") ||
        iposDropsWordAfterReading("online authorisation") ||
        !iposMayAskNewOrder("online authorisation"))
        return;
    // Only a chip whose EMV run started in this Start goes online for it: an
    // online request before that is an earlier reading's, with that card's
    // data, and this card's own request follows.
    if (!iposChipStarted_) {
        iposLog("online request before this Start's chip: dropped");
        return;
    }
    iposLog("online authorisation");
    // The card is read: from here only its batch data is heard.
    iposReading_ = IposReading::BatchData;
    const auto request = PcTransactionController::makeEmvAuthorizeRequest(
        cardData.cardReaderId, cardData.encrypedData, cardData.ksn, QString(), QString());
    // The reader waits for the answer: the scene stays to hand it over.
    const std::shared_ptr<PsCardRead> s = self();
    sendHoldingInput(ledger(), PaymentLedger::Ask::NewOrder, PaymentLedger::noReading,
                     "online authorisation", [&](const MoneyPass& pass, const MoneyOutHold& hold) {
                         showNetworkIndicator(chipWaitBackground());
                         request->send(
                             pass, false,
                             hold.answered([s](std::shared_ptr<PmEmvAuthorizeEntity> reply) {
                                 if (!reply)
                                     return s->emvAuthorizeFailed(nullptr);
                                 s->ledger().approved();
                                 // The reader was reset: nothing would complete the approval.
                                 if (s->iposWindingUp())
                                     return s->iposWithdraw(reply->orderID);
                                 s->returnOnlineResult(*reply);
                             }),
                             hold.answered([s](std::shared_ptr<PmEmvAuthorizeEntity> reply) {
                                 if (reply)
                                     s->ledger().nothingTaken();
                                 s->emvAuthorizeFailed(reply);
                             }));
                     });
}

void PsCardRead::emvAuthorizeFailed(const std::shared_ptr<PmEmvAuthorizeEntity>& reply) {
    if (!reply) {
        iposLog("online authorisation unanswered");
        return iposEndUnanswered();
    }
    if (iposWindingUp())
        return iposEndIfSettled();
    const QString& code = reply->resultCode;
    zlog(LogArea::Scene) << "[PsCardRead] iPos online authorisation refused" << code;
    const QString message = gatewayMessage(*reply);
    switch (QLRSErrors::emvAuthorizeFailureType(unlessEmpty(code), unlessEmpty(reply->emvData))) {
    case EmvAuthorizeFailureType::transactionFailure:
        storeFailedReply(*reply);
        iposEndRefused(unlessEmpty(reply->orderID), std::nullopt, message);
        return;
    case EmvAuthorizeFailureType::toAdvice:
        // The card itself finishes with the gateway's data, and asks for the
        // advice that may go out for it.
        ledger().declinedIntoAdvice(iposLedgerReading_, code);
        // The decline's code is the card's, for the answer should the card
        // never send that advice.
        storeFailedReply(*reply);
        returnOnlineResult(*reply);
        return;
    case EmvAuthorizeFailureType::normal:
        if (code == QLatin1String("104") || code == QLatin1String("201")) {
            showErrorText(localizedString(QStringLiteral("result_code_") + code));
            return;
        }
        storeFailedReply(*reply);
        iposEndRefused(std::nullopt, std::nullopt, message);
        return;
    }
}

void PsCardRead::returnOnlineResult(const PmEmvAuthorizeEntity& reply) {
    session().card.emvData = reply.emvData;
    session().card.takeOrderNumber(reply.orderID);
    session().card.jpo = reply.jpo;
    session().card.transactionID = reply.transactionID;
    reader().setNeedSignature(reply.needSignature());
    reader().sendOnlineProcessResult(reply.emvData);
}

void PsCardRead::showEmvApplicationList(const QStringList& labels) {
    if (iposDropsReaderWord("application choice"))
        return;
    iposLog("application choice");
    std::weak_ptr<PsCardRead> weak = self();
    closeNetworkIndicatorWhenShown([weak, labels] {
        const auto s = weak.lock();
        if (!s || !s->sceneChanger())
            return;
        // The reading may have been over when the reader asked, or have
        // ended while the overlay went.
        if (s->iposDropsReaderWord("application choice") ||
            s->iposDropsWordAfterReading("application choice"))
            return;
        auto list = std::make_shared<PsEmvAppliSelect>();
        list->appliList = labels;
        list->onStop = [weak] {
            if (const auto scene = weak.lock())
                scene->iposPersonStops(IposStop::ListStop);
        };
        s->iposList_ = list;
        // The reading may end while the push waits for a change on screen:
        // a list called off by then is never shown; one called off on its
        // way in leaves once it has arrived.
        std::weak_ptr<PsEmvAppliSelect> made = list;
        SelectNextScene::pushWhenIdle(
            s->sceneChanger(), list,
            [made] {
                if (const auto shown = made.lock())
                    shown->didArrive();
            },
            [made] {
                const auto shown = made.lock();
                return shown && !shown->isCalledOff();
            });
    });
}

void PsCardRead::sendEmvAdvice(const ipos::PcIposCardInfo& cardData) {
    // The ending withdraws the approval instead.
    if (iposDropsReaderWord("advice"))
        return;
    if (iposDropsWordAfterReading("advice", IposReading::BatchData))
        return;
    if (iposReading_ == IposReading::Card) {
        // No online request went out in this Start: only a chip whose EMV
        // run started in it can have approved the payment itself, and a
        // reversal there reverses nothing the gateway holds.
        if (!iposChipStarted_) {
            iposLog("batch data before this Start's chip: dropped");
            return;
        }
        if (cardData.reversal) {
            // Nothing went online to reverse: the card declined, and the
            // reader says nothing more of this trade.
            iposLog("reversal data with nothing authorised: the card declined");
            session().readerEndsPayment(TransactionResult::Declined, std::nullopt);
            return iposReaderEnds(localizedString("TR_DECLINED"), false);
        }
        // Start left it no order number and the signature not waived: the
        // gateway holds no order for it yet, and no answer spoke for it.
        iposLog("approved offline by the card");
        ledger().approvedOffline(iposLedgerReading_);
    }
    if (!ledger().mayAsk(PaymentLedger::Ask::Advice, "advice", iposLedgerReading_))
        return;
    iposLog("advice");
    // The card's data is in: from here the gateway decides, and the reader's
    // loss or a late word of its own ends nothing.
    iposBusy_ = false;
    iposReading_ = IposReading::Over;
    const auto request = PcTransactionController::makeEmvAdviceRequest(
        cardData.cardReaderId, cardData.encrypedData, cardData.ksn, cardData.needSignature,
        QString());
    std::weak_ptr<PsCardRead> weak = self();
    const std::shared_ptr<PsCardRead> strong = self();
    sendHoldingInput(ledger(), PaymentLedger::Ask::Advice, iposLedgerReading_, "advice",
                     [&](const MoneyPass& pass, const MoneyOutHold& hold) {
                         request->send(
                             pass, false,
                             hold.answered([weak](std::shared_ptr<PmEmvAdviceEntity> reply) {
                                 const auto s = weak.lock();
                                 if (!s)
                                     return;
                                 if (!reply) {
                                     s->ledger().lost();
                                     return s->emvAdviceFailed(nullptr);
                                 }
                                 if (s->iposKeepsCompleted(reply->orderID))
                                     s->storeResult(reply);
                             }),
                             hold.answered([strong](std::shared_ptr<PmEmvAdviceEntity> reply) {
                                 if (reply)
                                     strong->ledger().nothingTaken();
                                 else
                                     strong->ledger().lost();
                                 strong->emvAdviceFailed(reply);
                             }));
                     });
    // The advice is the reading's last word: what it completed ends with it.
    iposReadingOver();
}

void PsCardRead::emvAdviceFailed(const std::shared_ptr<PmEmvAdviceEntity>& reply) {
    std::weak_ptr<PsCardRead> weak = self();
    if (!reply) {
        iposLog("advice unanswered");
        PpAlertViewController::showEndingAlert(
            std::nullopt, localizedString("Zorv_error_a3"),
            [weak] {
                if (const auto s = weak.lock())
                    s->sendInquiry();
            },
            localizedString("kq_t_004"));
        return;
    }
    if (iposWindingUp())
        return iposEndIfSettled();
    const QString& code = reply->resultCode;
    zlog(LogArea::Scene) << "[PsCardRead] iPos advice refused" << code;
    QString message;
    if (reply->status == QLatin1String("failure"))
        message = BrCommunicator::errorMessage(code);
    else
        message = localizedString(reader().cardData().needSignature ? "connection_error"
                                                                    : "connection_error_capture");
    if (code == QLatin1String("104") || code == QLatin1String("201")) {
        showErrorText(localizedString(QStringLiteral("result_code_") + code));
        return;
    }
    storeFailedReply(*reply);
    if (QLRSErrors::isCardReadRetryCode(code)) // "103", "107"
        iposEndRefused(std::nullopt, std::nullopt, message);
    else
        iposEndRefused(unlessEmpty(reply->orderID), std::nullopt, message);
}

void PsCardRead::storeResult(const EntityPtr& reply) {
    closeNetworkIndicator();
    if (!reply || !PaymentResultCopy::storeCardReadResult(*reply, session()))
        return;
    if (reader().cardData().needSignature) {
        // The signature completes the payment with a capture.
        session().card.emvData.clear();
        SelectNextScene::showSignature(sceneChanger());
    } else {
        // Paid, and nothing left to ask of the cardholder.
        SelectNextScene::showPaymentSuccess(sceneChanger());
    }
}

// ---- Inquiry ----

void PsCardRead::sendInquiry() {
    std::weak_ptr<PsCardRead> weak = self();
    PrInquiry request;
    sendHoldingInput(ledger(), PaymentLedger::Ask::Inquiry, PaymentLedger::noReading, "inquiry",
                     [&](const MoneyPass&, const MoneyOutHold& hold) {
                         request.send(hold.answered([weak](std::shared_ptr<PmInquiry> reply) {
                             if (const auto s = weak.lock())
                                 s->decideOnInquiry(reply);
                         }),
                                      hold.answered([weak](std::shared_ptr<PmInquiry>) {
                                          if (const auto s = weak.lock())
                                              s->showRetryAlert();
                                      }));
                     });
}

void PsCardRead::decideOnInquiry(const std::shared_ptr<PmInquiry>& reply) {
    switch (reply ? OrderInquiryLoop::decide(*reply) : OrderInquiryLoop::Decision::NotCaptured) {
    case OrderInquiryLoop::Decision::NotCaptured:
        return handleCommunicationFailure(
            false, reply && reply->orderInfo ? Text(reply->orderInfo->orderID) : std::nullopt);
    case OrderInquiryLoop::Decision::Captured:
        if (iposKeepsCompleted(reply->orderInfo ? Text(reply->orderInfo->orderID) : std::nullopt))
            storeResult(reply->orderInfo);
        return;
    case OrderInquiryLoop::Decision::AskAgain:
        return showRetryAlert();
    }
}

void PsCardRead::showRetryAlert() {
    std::weak_ptr<PsCardRead> weak = self();
    PpAlertViewController::showEndingConfirm(
        std::nullopt, localizedString("Zorv_error_a3"), localizedString("kq_t_002"),
        [weak] {
            if (const auto s = weak.lock())
                s->sendInquiry();
        },
        localizedString("kq_t_003"),
        [weak] {
            if (const auto s = weak.lock())
                s->handleCommunicationFailure(true);
        });
}

void PsCardRead::handleCommunicationFailure(bool captured, const Text& found) {
    ledger().decided();
    closeNetworkIndicator();
    session().card.orderID = ledger().numberInDoubt(session().card.orderID);
    session().card.takeOrderNumber(found);
    if (captured) {
        session().transactionErrorCode = QStringLiteral("9009");
        session().errorMessage = localizedString("connection_error_capture");
    } else {
        session().transactionErrorCode = QStringLiteral("9010");
        session().errorMessage = localizedString("ApplicationError");
        session().isTransactionIncompleteError = true;
    }
    // The inquiry's ending is the payment's, whether the host is there or
    // not; after the host left it waits for the reader's reset.
    if (iposWindingUp()) {
        iposEndsInFailure_ = true;
        return iposEndIfSettled();
    }
    goToFailure(std::nullopt, std::nullopt, std::nullopt);
}

// ---- Endings ----

void PsCardRead::goToFailure(const Text& orderID, const Text& cardNumber, const Text& message) {
    session().card.takeOrderNumber(orderID);
    if (cardNumber)
        session().card.cardNumber = cardNumber;
    if (message)
        session().errorMessage = message;
    SelectNextScene::showPaymentFailure(sceneChanger());
}

void PsCardRead::alertThenFail(const QString& alertText, const Text& orderID,
                               const Text& cardNumber, const Text& failureText) {
    closeNetworkIndicator();
    std::weak_ptr<PsCardRead> weak = self();
    PpAlertViewController::showEndingAlert(
        std::nullopt, alertText,
        [weak, orderID, cardNumber, failureText] {
            if (const auto s = weak.lock())
                s->goToFailure(orderID, cardNumber, failureText);
        },
        localizedString("kq_t_006"));
}

void PsCardRead::alertThenRetry(const QString& alertText) {
    closeNetworkIndicator();
    std::weak_ptr<PsCardRead> weak = self();
    PpAlertViewController::showAlert(
        std::nullopt, alertText,
        [weak] {
            if (const auto s = weak.lock()) {
                s->iposEnding_ = IposEnding::Running;
                s->readyForNextStart();
            }
        },
        localizedString("kq_t_006"));
}

void PsCardRead::iposReaderEnds(const QString& message, bool retry) {
    // With the chip's authorisation out or approved, nothing will ever
    // complete it now: the approval is withdrawn before the reading ends, so
    // a failed payment leaves no hold on the card and a retry no second.
    // Without money the ending only waits for the reader's reset, during
    // which the reader's later word, the host or the person change nothing.
    iposLog("reader ended the reading: its ending waits for the reset and the money");
    iposAlert_ = message;
    if (!retry) {
        iposEndsInFailure_ = true;
        session().errorMessage = message;
        // The gateway's decline of the card, into the advice the card will
        // now never ask for, is the answer whatever the reader's ending: the
        // reader's own word gives way to it.
        if (ledger().readerGaveUp(iposLedgerReading_)) {
            PmTransactionEntity& record = session();
            record.iPosTransactionResult.reset();
            record.iPosErrorState.reset();
            record.transactionErrorCode.reset();
            record.transactionErrorTextKey.reset();
            record.errorMessage = BrCommunicator::errorMessage(record.card.qlrsResultCode);
        }
    }
    iposWindUp();
}

void PsCardRead::showErrorText(const Text& message) {
    // The refusal ends the reading and offers Start again after the reset:
    // what the reader still reports of the card meanwhile asks for nothing,
    // and its loss ends nothing.
    iposBusy_ = false;
    iposRetryReset_ = true;
    iposReadingOver();
    ledger().anotherCardAsked();
    showErrorMessage(message.value_or(QString()));
    const std::shared_ptr<PsCardRead> s = self();
    reader().resetPos([s] { s->readyForNextStart(); });
}

bool PsCardRead::iposMayAskNewOrder(const char* what) const {
    return ledger().mayAsk(PaymentLedger::Ask::NewOrder, what);
}

bool PsCardRead::iposKeepsCompleted(const Text& number) {
    if (iposWindingUp()) {
        // The payment can no longer keep it: it is withdrawn.
        ledger().approved();
        iposWithdraw(number);
        return false;
    }
    // The signature's capture completes an advised approval that asks for
    // one; otherwise the money is taken and the payment's ending decided.
    if (reader().cardData().needSignature)
        ledger().approved();
    else
        ledger().decided();
    return true;
}

bool PsCardRead::iposDropsWordAfterReading(const char* what, IposReading word) const {
    // One card per Start: a card the reader reports again once its reading
    // is over (its order went out or was refused, the signature's Return
    // withdrew what it asked for, or the advice went out) is no new
    // presentation and asks nothing.
    // The batch data completes the reading of a card read before it.
    if (iposReading_ == IposReading::Card ||
        (word == IposReading::BatchData && iposReading_ == IposReading::BatchData))
        return false;
    zlog(LogArea::Scene) << "[PsCardRead] iPos" << what << "outside a reading: dropped";
    return true;
}

bool PsCardRead::iposDropsReaderWord(const char* what) const {
    if (!iposWindingUp())
        return false;
    zlog(LogArea::Scene) << "[PsCardRead] iPos" << what << "after the reading ended: dropped";
    return true;
}

void PsCardRead::readyForNextStart() {
    // The reader lost during the reset ended the payment instead.
    if (iposWindingUp())
        return;
    iposBusy_ = false;
    iposRetryReset_ = false;
    iposReadingOver();
    closeNetworkIndicator();
    // Without the reader the guidance asks for it; plugging it back in
    // enables Start again.
    updateIposGuide(reader().isPosExist());
}

// ---- Reader reports ----

void PsCardRead::iposDisplay(qint64 code) {
    if (code == 1 || code == 4)
        showNetworkIndicator();
}

void PsCardRead::iposReaderStateChanged(iPosReaderState state,
                                        std::optional<TransactionResult> result,
                                        std::optional<ErrorPrefix> error) {
    if (!iposBusy_) {
        // The reading is over (its card data went to the gateway, or it ended
        // already): an ending of its own now would answer beside the gateway's,
        // and its code would name a cause that is not the payment's.
        zlog(LogArea::Scene) << "[PsCardRead] iPos state" << iPosReaderStateName(state)
                             << "after the reading: dropped";
        return;
    }
    zlog(LogArea::Scene) << "[PsCardRead] iPos state" << iPosReaderStateName(state);
    for (const StateReaction& r : kStateReactions) {
        if (r.state != state)
            continue;
        const bool retry = r.reaction == Reaction::Retry;
        // A retry's word ends with its reading: Start is offered again.
        if (!retry)
            session().readerEndsPayment(result, error);
        iposReaderEnds(localizedString(r.key), retry);
        return;
    }
    switch (state) {
    case S::Mpos_ID_RESULT:
        if (reader().cardData().cardReaderId.isEmpty()) {
            // A reader failure without a code of its own.
            session().transactionErrorCode = QStringLiteral("1006");
            session().transactionErrorTextKey = QStringLiteral("Zorv_SDK_Error_ReaderWithoutCode");
            iposReaderEnds(localizedString("GetCardReaderIdFail"), false);
        }
        return;
    case S::Swipe_NOT_TRACK2: {
        showErrorMessage(localizedString("error_txt_1"));
        showGuidance("Text_008_7");
        const std::shared_ptr<PsCardRead> s = self();
        reader().resetPos([s] { s->readyForNextStart(); });
        return;
    }
    case S::Not_ICC: {
        showErrorMessage(localizedString("TR_NOT_ICC"));
        const std::shared_ptr<PsCardRead> s = self();
        reader().resetPos([s] { s->readyForNextStart(); });
        return;
    }
    case S::Swipe_FAIL:
        showErrorMessage(localizedString("CardReadingFailed"));
        return;
    case S::Start_EMV:
        if (iposReading_ == IposReading::Card)
            iposChipStarted_ = true;
        showNetworkIndicator();
        return;
    default:
        return;
    }
}

// ---- The host takes its window back ----

bool PsCardRead::hostGaveUp() {
    if (usesMP200()) {
        // Its transaction ends the payment; a reading begun anew here would
        // have nobody to pay.
        mp200HostLeft_ = true;
        return false;
    }
    if (iposHostLeft_)
        return true;
    // The ending's alert is up: the stand-in answers it as a person would.
    if (iposEnding_ == IposEnding::Told)
        return false;
    if (iposWindingUp()) {
        // The reader's ending waits for its money: it ends unattended now.
        iposHostLeft_ = true;
        return true;
    }
    // Neither reading nor paying (waiting for Start, or the signature or a
    // result on screen): the stand-in leaves the scenes as a person would.
    // An approval held under the signature is the signature's to withdraw;
    // with the card scene back on top (the signature's Return) it is this
    // scene's.
    using Money = PaymentLedger::Money;
    const Money money = ledger().money();
    const bool holdsOnTop = money == Money::Held && isActiveScene();
    if (!iposBusy_ && money != Money::Out && money != Money::InDoubt && !holdsOnTop)
        return false;
    iposLog("host left: the reader is reset; the payment ends once its money settles");
    iposHostLeft_ = true;
    iposWindUp();
    return true;
}

void PsCardRead::iposWindUp() {
    iposEnding_ = IposEnding::ResettingReader;
    // The reader's word ends nothing from now on.
    iposBusy_ = false;
    iposRetryReset_ = false;
    iposReadingOver();
    if (const auto list = iposList_.lock())
        list->callOff();
    std::weak_ptr<PsCardRead> weak = self();
    reader().resetPos([weak] {
        if (const auto s = weak.lock()) {
            s->iposEnding_ = IposEnding::Settling;
            s->iposEndIfSettled();
        }
    });
}

void PsCardRead::iposWithdraw(const Text& number) {
    iposLog("approval the payment cannot keep: withdrawing the order");
    session().card.takeOrderNumber(number);
    const std::shared_ptr<PsCardRead> s = self();
    sendHoldingInput(
        ledger(), PaymentLedger::Ask::Withdrawal, PaymentLedger::noReading, "withdrawal",
        [&](const MoneyPass&, const MoneyOutHold& hold) {
            sendOrderIssueCancel(hold.answered(
                [s](bool terminated, const std::shared_ptr<PmOrderIssueCancelEntity>& reply) {
                    if (terminated) {
                        s->ledger().nothingTaken();
                    } else {
                        // The order may stand: that is the payment's answer.
                        s->ledger().decided();
                        recordOrderMayStand(
                            QStringLiteral("9010"),
                            BrCommunicator::errorMessage(
                                reply ? std::optional<QString>(reply->resultCode) : std::nullopt));
                        s->iposEndsInFailure_ = true;
                    }
                    s->iposEndIfSettled();
                }));
        });
}

void PsCardRead::iposReadingOver() {
    iposReading_ = IposReading::Over;
    ledger().endReading(iposLedgerReading_);
}

void PsCardRead::iposEndUnanswered() {
    ledger().unanswered();
    PmTransactionEntity& record = session();
    record.transactionErrorCode = QStringLiteral("1006");
    record.transactionErrorTextKey.reset();
    record.errorMessage = localizedString("connection_error");
    // The reader's word, stored before, would tell that nothing stands.
    record.iPosTransactionResult.reset();
    record.iPosErrorState.reset();
    if (iposWindingUp())
        return iposEndIfSettled();
    iposWindUp();
}

void PsCardRead::iposEndRefused(const Text& orderID, const Text& cardNumber,
                                const QString& message) {
    session().card.takeOrderNumber(orderID);
    if (cardNumber)
        session().card.cardNumber = cardNumber;
    session().errorMessage = message;
    ledger().refused();
    iposAlert_ = message;
    iposEndsInFailure_ = true;
    iposWindUp();
}

void PsCardRead::iposEndIfSettled() {
    if (iposEnding_ != IposEnding::Settling)
        return;
    using Money = PaymentLedger::Money;
    switch (ledger().money()) {
    case Money::Out:
    case Money::InDoubt:
    case Money::Withdrawing:
        return; // its answer settles it
    case Money::Held:
        // Nothing would ever complete or release the approval now.
        return iposWithdraw();
    case Money::None:
    case Money::DeclinedIntoAdvice: // its reading ended with the reset
    case Money::ApprovedOffline:
    case Money::Unanswered:
    case Money::Refused:
    case Money::Decided:
        break;
    }
    closeNetworkIndicator();
    // A lost answer's doubt ends the payment, whatever ending came before.
    const bool unanswered = ledger().money() == Money::Unanswered;
    std::optional<QString> alert = std::exchange(iposAlert_, std::nullopt);
    if (unanswered)
        alert = localizedString("connection_error");
    const bool fails = iposEndsInFailure_ || unanswered;
    // The person's stop takes the place of a retry's alert, not a failure's.
    if (alert && !iposHostLeft_ && (fails || !iposPersonStop_)) {
        // The ending, told to the person now that its money has settled; a
        // withdrawal that failed ends a retry as well. Until its button the
        // ending stands: the reader's word is not heard.
        iposEnding_ = IposEnding::Told;
        if (fails)
            return alertThenFail(*alert);
        return alertThenRetry(*alert);
    }
    iposEnding_ = IposEnding::Ended;
    if (fails)
        return goToFailure(std::nullopt, std::nullopt, std::nullopt);
    if (iposPersonStop_ == IposStop::ListStop) {
        PmTransactionEntity& record = session();
        record.transactionErrorCode = QStringLiteral("9001");
        record.errorMessage = localizedString("TransactionCanceled");
        return goToFailure(std::nullopt, std::nullopt, std::nullopt);
    }
    if (!iposHostLeft_ && iposPersonStop_ == IposStop::Back) {
        // Back at the amount: nothing of this reading is left, and a scene
        // shown again reads afresh.
        iposPersonStop_.reset();
        iposEnding_ = IposEnding::Running;
        iposEndsInFailure_ = false;
        return closeScene();
    }
    cancelPayment();
}

void PsCardRead::iposPersonStops(IposStop stop) {
    // The stop under way ends it; a Cancel after Back ends it cancelled. With
    // the ending's alert up, its button decides.
    if (iposHostLeft_ || iposEnding_ == IposEnding::Told ||
        (iposPersonStop_ && !(iposPersonStop_ == IposStop::Back && stop == IposStop::Cancel)))
        return;
    if (iposWindingUp() &&
        (iposEndsInFailure_ || ledger().money() == PaymentLedger::Money::Unanswered)) {
        // The refusal, the lost answer or the reader's failure is the
        // payment's answer: its alert follows the reset.
        iposLog("person's stop after a decided ending: the ending stands");
        return;
    }
    iposLog(stop == IposStop::Back ? "back: the reader is reset; the scene closes once its "
                                     "money settles"
                                   : "stop: the reader is reset; the payment ends once its "
                                     "money settles");
    const bool winding = iposWindingUp();
    iposPersonStop_ = stop;
    // A retry the reader asked for gives way to the stop.
    iposAlert_.reset();
    showNetworkIndicator();
    if (!winding)
        iposWindUp();
}

} // namespace zorv
