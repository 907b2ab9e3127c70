#include "scenes/mileage-qr/PsReadMenbersNumberCard.h"

#include "entities/PmMileAccrual.h"
#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "gateway/requests/PrMileAccrual.h"
#include "model/DeviceIdiom.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextFit.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200Version.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/SelectNextScene.h"
#include "scenes/framework/UIImageExtension.h"
#include "transaction/PcMP200TransactionMileage.h"
#include "transaction/PcTransactionController.h"

#include <QPixmap>

namespace zorv {

namespace {

PmTransactionEntity& session() {
    return PmTransactionEntity::instance();
}

PcCardReaderiPosController& iposReader() {
    return PcCardReaderiPosController::instance();
}

PcMP200Data& readerData() {
    return PcCardReaderMP200Controller::instance().mp200Data();
}

// A member card is swiped, never inserted: the guide and the caption ask
// for a swipe, after Start on the iPos.
constexpr const char* kSwipeMemberCard = "Text_052_1";
constexpr const char* kStartThenSwipeMemberCard = "Text_052_4";

struct ModeLook {
    int mode; // -1: every other mode
    const char* picture;
    const char* guide;
};
constexpr ModeLook kModeLooks[] = {
    {1, "cardread_magnetic", "Text_008_5"},
    {3, "cardread_contactless", "Text_008_4"},
    {-1, "cardread_common", kSwipeMemberCard},
};

// Gateway answers after which the reader reads the card again.
constexpr const char* kRetryCodes[] = {"201", "103", "104", "107"};

struct ReaderHint {
    const char* code;
    const char* key; // null: "CardReaderError_" + code
};
constexpr ReaderHint kReaderHints[] = {
    {"MSRTrackError", "error_txt_1"},
    {"InsertNotICC", nullptr},
    {"InsertNotCreditCard", nullptr},
};

// What an iPos reader state leads to: a failure alert, a retry alert, a
// hint under the picture, or nothing beyond recording it.
enum class Reaction { None, Failure, Retry, TrackError, Hint, IdCheck, Log };
struct StateRow {
    iPosReaderState state;
    Reaction reaction;
    const char* key;
};
using S = iPosReaderState;
const StateRow kStateRows[] = {
    {S::Mpos_ID_RESULT, Reaction::IdCheck, "GetCardReaderIdFail"},
    {S::Canceled, Reaction::Failure, "TR_CANCEL"},
    {S::Terminated, Reaction::Failure, "TR_TERMINATED"},
    {S::Select_APP_FAIL, Reaction::Failure, "TR_SELECT_APP_FAIL"},
    {S::Card_BLOCKED_OR_NO_EMV_APP, Reaction::Failure, "TR_CARD_BLOCKED_OR_NO_EMV_APPS"},
    {S::Declined, Reaction::Failure, "TR_DECLINED"},
    {S::Swipe_NOT_TRACK2, Reaction::TrackError, "error_txt_1"},
    {S::Not_ICC, Reaction::TrackError, "TR_NOT_ICC"},
    {S::Cmd_TIMEOUT, Reaction::Retry, "IPOS_CMD_TIMEOUT"},
    {S::Card_READER_BUSY, Reaction::Retry, "IPOS_DEVICE_BUSY"},
    {S::Application_ERROR, Reaction::Failure, "ApplicationError"},
    {S::Swipe_FAIL, Reaction::Hint, "CardReadingFailed"},
    {S::Timer_OUT, Reaction::Retry, "IPOS_TIMEOUT"},
    {S::Start_EMV, Reaction::Log, nullptr},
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

// The reader removed during a swipe: the reader library's device error.
constexpr qint64 kRemovedDuringSwipe = 7;

} // namespace

PsReadMenbersNumberCard::~PsReadMenbersNumberCard() {
    disconnect(changerConnection_);
    // The view goes after this body: the scene is no longer there to hear it.
    disconnect(viewGone_);
}

std::weak_ptr<PsReadMenbersNumberCard> PsReadMenbersNumberCard::weakSelf() {
    return std::static_pointer_cast<PsReadMenbersNumberCard>(shared_from_this());
}

void PsReadMenbersNumberCard::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("cardReadLabel", cardReadLabel);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
    b.bind("cardReadImage", cardReadImage);
    b.bind("errorMessageLabel", errorMessageLabel);
    b.bind("buttonManualInput", buttonManualInput);
    b.bind("buttonQRCode", buttonQRCode);
    b.bind("buttonStartReading", buttonStartReading);
    b.bind("buttonCancel", buttonCancel);
    b.bind("buttonHome", buttonHome);
    b.bind("buttonBack", buttonBack);
}

// ---- Screen set-up ----

void PsReadMenbersNumberCard::viewDidLoad() {
    MemberNumberScene::viewDidLoad();
    // The adapter settles its first reader state before the status part
    // listens to it.
    if (!usesMP200())
        iposReader();
    auto self = std::static_pointer_cast<PsReadMenbersNumberCard>(shared_from_this());
    setReaderStatusIndicator(std::make_unique<PpCardReaderStatus>(
        cardReaderStatusLabel, cardReaderLampLabel,
        std::weak_ptr<PpCardReaderStatusChangedDelegate>(
            std::shared_ptr<PpCardReaderStatusChangedDelegate>(self, this))));
    // The reader takes the member's mileage card here, not a payment card;
    // the iPos reads it once Start is pressed.
    readerStatusIndicator()->setInstructionKey(
        QLatin1String(usesMP200() ? kSwipeMemberCard : kStartThenSwipeMemberCard));
    buttonStartReading->setVisible(!usesMP200());
    buttonStartReading->setEnabled(false);
    updateReaderImage();
    placticeMode = session().placticeMode;
    checkMileageIncompatibility();
    observeReaderVersion([this] {
        if (!onMP200())
            return;
        transactionValueChanged(QStringLiteral("_mp200AppVersion"));
        if (!mileIncompatibleError)
            checkMileageIncompatibility();
    });
    viewGone_ = connect(view(), &QObject::destroyed, this, [this] {
        if (PpCardReaderStatus* status = readerStatusIndicator())
            status->stopObservingReader();
        detachReader();
    });
}

void PsReadMenbersNumberCard::setupContents() {
    MemberNumberScene::setupContents();
    FittedText::setTitle(titlebarTitle, localizedString("Title_052"));
    errorMessageLabel->clear();
    if (usesMP200()) {
        showGuide(kSwipeMemberCard);
    } else {
        buttonStartReading->setText(localizedString("kq_t_007"));
        updateIposGuide(false);
    }
    buttonCancel->setText(localizedString("kq_t_005"));
    buttonQRCode->setText(localizedString("Button_052_1"));
    buttonManualInput->setText(localizedString("Button_052_2"));
}

void PsReadMenbersNumberCard::viewWillAppear(bool animated) {
    MemberNumberScene::viewWillAppear(animated);
    // Back on screen after it had left: the status follows the reader again.
    if (PpCardReaderStatus* status = readerStatusIndicator())
        status->startObservingReader();
    setupMemberNavigation(buttonCancel, buttonHome, buttonBack);
}

void PsReadMenbersNumberCard::viewDidAppear(bool animated) {
    MemberNumberScene::viewDidAppear(animated);
    if (BcSceneChangerController* changer = sceneChanger(); changer && !changerConnection_) {
        const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
        changerConnection_ = connect(changer, &BcSceneChangerController::activeSceneChanged, this,
                                     [weak](ViewController*) {
                                         if (const auto scene = weak.lock())
                                             scene->activeSceneChanged();
                                     });
    }
    startObservingReader();
}

void PsReadMenbersNumberCard::viewWillDisappear(bool animated) {
    MemberNumberScene::viewWillDisappear(animated);
    disconnect(changerConnection_);
    changerConnection_ = {};
    if (PpCardReaderStatus* status = readerStatusIndicator())
        status->stopObservingReader();
    stopObservingReader();
}

void PsReadMenbersNumberCard::activeSceneChanged() {
    // The wait overlay of a request in flight does not take the reader away.
    if (isNetworkOverlayShown())
        return;
    if (isActiveScene())
        startObservingReader();
    else
        stopObservingReader();
}

void PsReadMenbersNumberCard::showPicture(const QString& name) {
    cardReadImageName_ = name;
    if (cardReadImage)
        cardReadImage->setPixmap(
            UIImageExtension::pixmapFromSdkBundle(isPad() ? name + QStringLiteral("_ipad") : name));
}

bool PsReadMenbersNumberCard::isActiveCardScene() const {
    BcSceneChangerController* changer = sceneChanger();
    return changer &&
           dynamic_cast<PsReadMenbersNumberCard*>(changer->activeSceneViewController()) != nullptr;
}

void PsReadMenbersNumberCard::updateReaderImage() {
    if (usesMP200())
        updateMP200Image();
    else
        updateIposImage();
}

void PsReadMenbersNumberCard::startObservingReader() {
    if (readerPath_)
        return;
    readerPath_ = PcSystemConfig::cardReaderType();
    if (*readerPath_ == CardReaderType::MP200)
        startMP200Transaction();
    else
        attachIposReader();
}

void PsReadMenbersNumberCard::stopObservingReader() {
    if (!readerPath_)
        return;
    detachReader();
    closeNetworkIndicator();
}

void PsReadMenbersNumberCard::detachReader() {
    const std::optional<CardReaderType> attached = std::exchange(readerPath_, std::nullopt);
    if (attached == CardReaderType::MP200) {
        stopMP200Transaction();
    } else if (attached == CardReaderType::iPos &&
               iposReader().delegate().get() == static_cast<iPosReaderDelegate*>(this)) {
        iposReader().setDelegate({});
    }
}

bool PsReadMenbersNumberCard::onMP200() const {
    return readerPath_ ? *readerPath_ == CardReaderType::MP200 : usesMP200();
}

// ---- Reader compatibility (MP200) ----

bool PsReadMenbersNumberCard::readerNotKnownForMiles() const {
    return PcCardReaderMP200Controller::isCardReaderOnline() &&
           session().paymentMethod == PaymentMethod::anaMileage() &&
           readerData().mp200AppVersion() == PcMP200Version::MP200_APP_VERSION_NO_DATA;
}

void PsReadMenbersNumberCard::checkMileageIncompatibility() {
    mileIncompatibleError = readerNotKnownForMiles();
    if (!mileIncompatibleError)
        return;
    const auto self = std::static_pointer_cast<PsReadMenbersNumberCard>(shared_from_this());
    const std::weak_ptr<PsReadMenbersNumberCard> weak = self;
    PpAlertViewController::showAlert(
        std::nullopt, localizedString("Dialog_004_1"),
        [self] { self->personEndsPayment(PersonEnding::readerTooOld()); },
        localizedString("kq_t_006"),
        // Kept waiting (behind the payment's ending, say), it tells nothing
        // once the reader's application is known or the reading ended.
        [weak] {
            const auto scene = weak.lock();
            return scene && scene->readerNotKnownForMiles() &&
                   !(scene->mp200TransactionObject_ && scene->mp200TransactionObject_->hasEnded());
        });
}

// ---- MP200 path ----

void PsReadMenbersNumberCard::updateMP200Image() {
    showPicture(QStringLiteral("cardread_magnetic"));
}

void PsReadMenbersNumberCard::startMP200Transaction() {
    auto t = std::make_shared<PcMP200TransactionMileage>();
    session().mp200TransactionObject = t;
    t->sendChangeReadyWait();
    mp200TransactionObject_ = t;
    const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
    auto observe = [weak](const char* key) {
        return [weak, key](auto&&, auto&&) {
            if (const auto scene = weak.lock())
                scene->transactionValueChanged(QString::fromLatin1(key));
        };
    };
    modeObservation_ = t->cardReadMode.subscribe(observe("cardReadMode"));
    serverErrorObservation_ = t->qlrsErrorCode.subscribe(observe("qlrsErrorCode"));
    readerErrorObservation_ = t->cardReaderErrorCode.subscribe(observe("cardReaderErrorCode"));
    t->updateCardReadMode(session().paymentMethod);
    t->startTransaction(
        true, std::shared_ptr<ITransactionController>(
                  std::static_pointer_cast<PsReadMenbersNumberCard>(shared_from_this()), this));
}

void PsReadMenbersNumberCard::stopMP200Transaction() {
    if (mp200TransactionObject_) {
        modeObservation_.reset();
        serverErrorObservation_.reset();
        readerErrorObservation_.reset();
        // The transaction no longer reports to a scene that has gone.
        mp200TransactionObject_->transactionController.reset();
    }
    PcCardReaderMP200Controller::instance().stop();
    if (session().mp200TransactionObject == mp200TransactionObject_)
        session().mp200TransactionObject.reset();
    mp200TransactionObject_.reset();
}

void PsReadMenbersNumberCard::showErrorMessage(const QString& message) {
    if (errorMessageLabel)
        errorMessageLabel->setText(message);
}

void PsReadMenbersNumberCard::requestFailed(const ICommonEntity*) {}

void PsReadMenbersNumberCard::readerConnected(bool) {}

void PsReadMenbersNumberCard::readerInfoReceived(bool isPractice) {
    if (PcMP200Version::isCorrespondedAnaMileageAccrual(readerData())) {
        if (mp200TransactionObject_)
            mp200TransactionObject_->startMemberCardReading(isPractice);
        return;
    }
    const auto self = std::static_pointer_cast<PsReadMenbersNumberCard>(shared_from_this());
    PpAlertViewController::showAlert(
        std::nullopt, localizedString("Dialog_052_1"),
        [self] {
            // The alert may outlive the accrual's answer: over miles credited
            // or an ending decided, the tap leads nowhere.
            if (!self->ledger().stands() && self->moneyLetsGo("switch to the camera"))
                self->switchToQrScene();
        },
        localizedString("kq_t_006"));
}

void PsReadMenbersNumberCard::transactionValueChanged(const QString& keyPath) {
    if (keyPath == QLatin1String("cardReadMode"))
        showCardReadMode();
    else if (keyPath == QLatin1String("qlrsErrorCode"))
        showServerError();
    else if (keyPath == QLatin1String("cardReaderErrorCode"))
        showReaderError();
}

void PsReadMenbersNumberCard::showCardReadMode() {
    const auto& t = session().mp200TransactionObject;
    if (!t || session().placticeMode)
        return;
    const int mode = t->cardReadMode.get();
    for (const ModeLook& look : kModeLooks) {
        if (look.mode != mode && look.mode != -1)
            continue;
        showPicture(QString::fromLatin1(look.picture));
        showGuide(look.guide);
        return;
    }
}

void PsReadMenbersNumberCard::showServerError() {
    const auto& t = session().mp200TransactionObject;
    if (!t)
        return;
    const QString code = t->qlrsErrorCode.get();
    for (const char* retry : kRetryCodes) {
        if (code != QLatin1String(retry))
            continue;
        QString key = QStringLiteral("result_code_") + code;
        if (code == QLatin1String("107") && t->cardReadMode.get() == 4)
            key += QStringLiteral("_3");
        return showErrorMessage(localizedString(key));
    }
    showErrorMessage(QString());
}

void PsReadMenbersNumberCard::showReaderError() {
    const auto& t = session().mp200TransactionObject;
    if (!t)
        return;
    const QString code = t->cardReaderErrorCode.get();
    for (const ReaderHint& hint : kReaderHints) {
        if (code != QLatin1String(hint.code))
            continue;
        return showErrorMessage(hint.key
                                    ? localizedString(hint.key)
                                    : localizedString(QStringLiteral("CardReaderError_") + code));
    }
    showErrorMessage(QString());
}

// ---- iPos path ----

void PsReadMenbersNumberCard::updateIposImage() {
    showPicture(QStringLiteral("iposreader_swipe"));
}

void PsReadMenbersNumberCard::cardReaderStatusChanged(bool connected) {
    // The MP200 transaction follows the reader itself.
    if (readerPath_ == CardReaderType::iPos)
        onReaderConnectionChanged(connected);
}

void PsReadMenbersNumberCard::onReaderConnectionChanged(bool present) {
    if (!present && swipeUnderWay_ && isActiveScene()) {
        swipeUnderWay_ = false;
        session().readerEndsPayment(static_cast<TransactionResult>(kRemovedDuringSwipe),
                                    std::nullopt);
        resetReaderThenAlertFailure(localizedString("CardReaderError_TransactionFail"));
        return;
    }
    updateIposGuide(present);
}

void PsReadMenbersNumberCard::updateIposGuide(bool ready) {
    const bool canStart = ready && iposReader().isIdle() && readingMayStart();
    if (canStart)
        swipeUnderWay_ = false;
    showGuide(canStart ? kStartThenSwipeMemberCard : "Text_008_6");
    enableStart(canStart);
}

void PsReadMenbersNumberCard::showGuide(const char* key) {
    if (cardReadLabel)
        cardReadLabel->setText(localizedString(key));
    if (PpCardReaderStatus* status = readerStatusIndicator())
        status->followGuide(QLatin1String(key));
}

void PsReadMenbersNumberCard::enableStart(bool enabled) {
    if (buttonStartReading)
        buttonStartReading->setEnabled(enabled);
}

void PsReadMenbersNumberCard::attachIposReader() {
    iposReader().setDelegate(std::weak_ptr<iPosReaderDelegate>(
        std::shared_ptr<iPosReaderDelegate>(shared_from_this(), this)));
    const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
    iposReader().requestMicrophonePermission(
        [weak] {
            if (const auto scene = weak.lock())
                scene->showIposReady();
        },
        [weak] {
            if (const auto scene = weak.lock())
                scene->microphoneRefused_ = true;
            PpAlertViewController::showAlert(
                std::nullopt, localizedString("MicOffAlert"),
                [weak] {
                    if (const auto scene = weak.lock())
                        scene->personEndsPayment(PersonEnding::microphoneRefused());
                    else
                        PersonEnding::microphoneRefused().failAtOnce();
                },
                QStringLiteral("OK"));
        });
}

void PsReadMenbersNumberCard::showIposReady() {
    updateIposImage();
    updateIposGuide(iposReader().isPosExist());
    if (!iposReader().isPosExist())
        return;
    showNetworkIndicator();
    enableStart(false);
    const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
    // Start asks for its swipe-only trade itself. Asked for here, the setting
    // would outlive a scene left without a Start whenever the leaving reset
    // joined this one: its completion comes after that reset's start, and the
    // next payment's chip would be refused.
    iposReader().resetPos([weak] {
        // Cancel or Back during this reset takes over: its own completion,
        // queued behind this one, closes the wait and the scene.
        if (const auto scene = weak.lock(); scene && scene->personStopped_)
            return;
        closeNetworkIndicator();
        if (const auto scene = weak.lock())
            scene->onReaderConnectionChanged(iposReader().isPosExist());
    });
}

bool PsReadMenbersNumberCard::readingMayStart() const {
    return !microphoneRefused_ && !personStopped_ && !cardWithGateway_ && !ledger().stands();
}

void PsReadMenbersNumberCard::onTapStart(QObject*) {
    // Every start asks, whoever starts it (Start, or the 115 alert's OK):
    // with the money out or the payment's ending decided nothing starts.
    if (!readingMayStart()) {
        zlog(LogArea::Scene) << "[PsReadMenbersNumberCard] iPos start: no reading may start now";
        updateIposGuide(iposReader().isPosExist());
        return;
    }
    iposReader().useOnlySwipeCard();
    showErrorMessage(QString());
    enableStart(false);
    swipeUnderWay_ = true;
    cardWithGateway_ = false;
    showNetworkIndicator();
    iposReader().startTrade();
}

void PsReadMenbersNumberCard::iPosWaitingUser() {
    showGuide(kSwipeMemberCard);
    closeNetworkIndicator();
}

void PsReadMenbersNumberCard::goToFailure(const QString& message) {
    session().errorMessage = message;
    SelectNextScene::showPaymentFailure(sceneChanger(),
                                        SelectNextScene::makeGoodsInfo(*this, false).get());
}

void PsReadMenbersNumberCard::resetReaderThenAlertFailure(const QString& message) {
    // The reader's failure is the payment's ending, from now until its
    // alert's button: a card the reader reports meanwhile asks for no miles.
    ledger().decided();
    const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
    iposReader().resetPos([weak, message] {
        closeNetworkIndicator();
        PpAlertViewController::showEndingAlert(
            std::nullopt, message,
            [weak, message] {
                if (const auto scene = weak.lock())
                    scene->goToFailure(message);
            },
            localizedString("kq_t_006"));
    });
}

void PsReadMenbersNumberCard::resetReaderThenAlertRetry(const QString& message) {
    const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
    iposReader().resetPos([weak, message] {
        // A stop made during the reset takes the retry's place: its own
        // completion, queued behind this one, closes the scene or cancels.
        // The alert would outlive it with every control left dead.
        if (const auto scene = weak.lock(); scene && scene->personStopped_)
            return;
        closeNetworkIndicator();
        PpAlertViewController::showAlert(
            std::nullopt, message,
            [weak] {
                const auto scene = weak.lock();
                if (!scene || !iposReader().isPosExist())
                    return;
                scene->showGuide(kStartThenSwipeMemberCard);
                scene->enableStart(true);
                scene->swipeUnderWay_ = false;
            },
            localizedString("kq_t_006"));
    });
}

void PsReadMenbersNumberCard::iPosSwipeRead(const ipos::PcIposCardInfo& cardData) {
    if (dropsReaderWord("swipe"))
        return;
    // The card is read: losing the reader from now on fails nothing; the
    // accrual's own answer is the one ending.
    swipeUnderWay_ = false;
    if (session().placticeMode) {
        // Practice credits no miles.
        session().fillPracticeResult();
        session().card.cardNumber = cardData.maskedPAN;
        SelectNextScene::showPaymentSuccess(sceneChanger(),
                                            SelectNextScene::makeGoodsInfo(*this).get());
        return;
    }
    cardWithGateway_ = true;
    requestMileAccrualByCard(cardData);
}

void PsReadMenbersNumberCard::requestMileAccrualByCard(const ipos::PcIposCardInfo& cardData) {
    std::shared_ptr<PrMileAccrual> request = PcTransactionController::makeMileAccrualRequest(
        orderReferenceId, amount, goodsDescription, cardData.cardReaderId, cardData.encrypedData,
        cardData.ksn, !cardData.encTrack2.isEmpty());
    requestAccrual([request](const MoneyPass& pass, ReplyAction approval, ReplyAction failure) {
        request->send(
            pass, [request, approval](std::shared_ptr<PmMileAccrual> r) { approval(r); },
            [request, failure](std::shared_ptr<PmMileAccrual> r) { failure(r); });
    });
}

void PsReadMenbersNumberCard::iPosRequestOnlineProcess(const ipos::PcIposCardInfo&) {}

void PsReadMenbersNumberCard::iPosRequestSelectEmvApp(const QStringList&) {}

void PsReadMenbersNumberCard::iPosBatchData(const ipos::PcIposCardInfo&) {}

void PsReadMenbersNumberCard::iPosRequestDisplay(qint64) {}

void PsReadMenbersNumberCard::iPosChangeReaderState(iPosReaderState state,
                                                    std::optional<TransactionResult> result,
                                                    std::optional<ErrorPrefix> error) {
    if (dropsReaderWord(iPosReaderStateName(state)))
        return;
    const StateRow* row = nullptr;
    for (const StateRow& r : kStateRows)
        if (r.state == state)
            row = &r;
    if (!row)
        return;
    const QString message = row->key ? localizedString(row->key) : QString();
    switch (row->reaction) {
    case Reaction::None:
        return;
    case Reaction::Failure:
        // Only the word that ends the payment is its answer; a retry's or a
        // hint's ends with its reading, whatever the person does next.
        session().readerEndsPayment(result, error);
        return resetReaderThenAlertFailure(message);
    case Reaction::Retry:
        return resetReaderThenAlertRetry(message);
    case Reaction::IdCheck:
        if (iposReader().cardData().cardReaderId.isEmpty()) {
            // A reader failure without a code of its own.
            session().transactionErrorCode = QStringLiteral("1006");
            session().transactionErrorTextKey = QStringLiteral("Zorv_SDK_Error_ReaderWithoutCode");
            resetReaderThenAlertFailure(message);
        }
        return;
    case Reaction::Hint:
        showErrorMessage(message);
        return;
    case Reaction::Log:
        zlog(LogArea::Scene) << "iPosChangeReaderState  Start_EMV";
        return;
    case Reaction::TrackError: {
        showErrorMessage(message);
        showGuide(kStartThenSwipeMemberCard);
        const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
        iposReader().resetPos([weak] {
            if (!iposReader().isPosExist())
                return;
            closeNetworkIndicator();
            if (const auto scene = weak.lock()) {
                scene->enableStart(true);
                scene->swipeUnderWay_ = false;
            }
        });
        return;
    }
    }
}

bool PsReadMenbersNumberCard::dropsReaderWord(const char* what) const {
    // The accrual decides once the card went out: an ending of the reader's
    // own would answer beside it, and fail a payment whose miles may be
    // credited. Once the person stopped, or the payment's ending is
    // decided, nothing the reader says sends an accrual or shows.
    if (!cardWithGateway_ && !personStopped_ && !ledger().stands())
        return false;
    zlog(LogArea::Scene) << "[PsReadMenbersNumberCard] iPos" << what
                         << (personStopped_     ? "after the person stopped: dropped"
                             : cardWithGateway_ ? "after the card went out: dropped"
                                                : "after the payment's ending: dropped");
    return true;
}

bool PsReadMenbersNumberCard::personStops() {
    // With the accrual out or in doubt its answer, or the inquiry's, ends
    // the payment; a second tap queues nothing.
    if (personStopped_ || ledger().stands())
        return false;
    personStopped_ = true;
    // The reader's loss during the stop fails nothing either.
    swipeUnderWay_ = false;
    enableStart(false);
    return true;
}

// ---- Answers, back, cancel and switching ----

void PsReadMenbersNumberCard::showRetryInputAlert(const QString& message) {
    const auto self = std::static_pointer_cast<PsReadMenbersNumberCard>(shared_from_this());
    PpAlertViewController::showAlert(
        std::nullopt, message,
        [self] {
            if (!self->isActiveCardScene())
                return;
            // The refused card is no longer with the gateway: the next swipe
            // starts now; with the reader away, the guide asks for it and its
            // return offers Start.
            self->cardWithGateway_ = false;
            if (!iposReader().isPosExist())
                return self->updateIposGuide(false);
            self->onTapStart();
        },
        localizedString("kq_t_006"));
}

void PsReadMenbersNumberCard::onReturn(QObject*) {
    if (!isActiveCardScene())
        return;
    if (onMP200()) {
        if (!moneyLetsGo("back"))
            return;
        // Closing ends the reading; the reader still hears of it after.
        const auto t = session().mp200TransactionObject;
        closeScene();
        if (t)
            t->cancelTransaction();
        return;
    }
    if (!personStops())
        return;
    showNetworkIndicator();
    const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
    iposReader().resetPos([weak] {
        closeNetworkIndicator([weak] {
            if (const auto scene = weak.lock())
                scene->closeScene();
        });
    });
}

void PsReadMenbersNumberCard::onCancel(QObject*) {
    personEndsPayment(PersonEnding::cancelled());
}

bool PsReadMenbersNumberCard::readingTakesEnding(const PersonEnding& ending) {
    // On the iPos the scene's Cancel resets the reader, then cancels; with
    // the accrual out or decided the tap does nothing (personStops). The
    // microphone's alert comes before any reading.
    if (!onMP200()) {
        if (!ending.cancels())
            return false;
        if (!personStops())
            return true;
        showNetworkIndicator();
        const std::weak_ptr<PsReadMenbersNumberCard> weak = weakSelf();
        mainAfter(400, [weak] {
            iposReader().resetPos([weak] {
                closeNetworkIndicator([weak] {
                    if (const auto scene = weak.lock())
                        scene->cancelPayment();
                });
            });
        });
        return true;
    }
    // With the accrual out, its answer ends the payment.
    const auto t = session().mp200TransactionObject;
    return t && t->personStops(ending);
}

void PsReadMenbersNumberCard::changeQrCode(QObject*) {
    if (PcAlertControllerManager::isShowingAlert() || !isActiveCardScene() ||
        !moneyLetsGo("switch to the camera"))
        return;
    if (iposReader().isHeadphonesPlugged())
        showNetworkIndicator();
    switchToQrScene();
}

void PsReadMenbersNumberCard::changeInput(QObject*) {
    if (PcAlertControllerManager::isShowingAlert() || !isActiveCardScene() ||
        !moneyLetsGo("switch to the typed number"))
        return;
    if (iposReader().isHeadphonesPlugged())
        showNetworkIndicator();
    switchToManualScene();
}

bool PsReadMenbersNumberCard::moneyLetsGo(const char* what) {
    // Another scene would ask for the miles again over the accrual out or
    // its inquiry, whichever reader sent it: the ledger knows on both. The
    // MP200 transaction adds the ending it has on screen.
    if (!person().mayLeave(what))
        return false;
    const auto& t = session().mp200TransactionObject;
    return !t || t->personMayLeave();
}

void PsReadMenbersNumberCard::switchToQrScene() {
    switchAfterReset(Kind::Qr);
}

void PsReadMenbersNumberCard::switchToManualScene() {
    if (!isActiveCardScene())
        return;
    switchAfterReset(Kind::Manual);
}

void PsReadMenbersNumberCard::switchAfterReset(Kind kind) {
    if (const auto t = session().mp200TransactionObject)
        t->cancelTransaction();
    const auto self = std::static_pointer_cast<PsReadMenbersNumberCard>(shared_from_this());
    iposReader().resetPos([self, kind] {
        closeNetworkIndicator();
        BcSceneChangerController* changer = self->sceneChanger();
        const std::shared_ptr<MemberNumberScene> next = make(kind);
        if (!changer || !next)
            return;
        self->copyGoodsTo(*next);
        changer->pushSceneWithStyle(next, BcSceneChangerTransitionStyle::SlideRightToLeft);
    });
}

} // namespace zorv
