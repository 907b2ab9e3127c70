#include "scenes/card/PsCardRead.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/DeviceIdiom.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/TextFit.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"
#include "reader/mp200/PcBluetoothMP200CardReadType.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200Version.h"
#include "scenes/card/IposReaderLink.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/SelectNextScene.h"
#include "scenes/framework/UIImageExtension.h"
#include "transaction/PcMP200Transaction.h"
#include "transaction/PcMP200TransactionCup.h"

#include <QDateTime>
#include <QPixmap>
#include <utility>

namespace zorv {

namespace {

bool isUnionPay() {
    return PmTransactionEntity::instance().paymentMethod == PaymentMethod::unionPay();
}

struct ModeLook {
    int mode;
    const char* picture;
    const char* guidance;
};
// How each way of reading is shown; other values change nothing.
constexpr ModeLook kModeLooks[] = {
    {0, "cardread_common", "Text_008_3"}, {1, "cardread_magnetic", "Text_008_5"},
    {2, "cardread_common", "Text_008_3"}, {3, "cardread_contactless", "Text_008_4"},
    {4, "cardread_three", "Text_008_2"},
};

// Gateway answers after which the reader waits for the card again.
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

const std::shared_ptr<PcMP200Transaction>& sessionTransaction() {
    return PmTransactionEntity::instance().mp200TransactionObject;
}

PcMP200Data& readerData() {
    return PcCardReaderMP200Controller::instance().mp200Data();
}

} // namespace

PsCardRead::~PsCardRead() {
    // The view goes after this body: the scene is no longer there to hear it.
    disconnect(viewGone_);
}

void PsCardRead::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("askCardLabel", askCardLabel);
    b.bind("cardReadLabel", cardReadLabel);
    b.bind("totalPriceLabel", totalPriceLabel);
    b.bind("labelTotalPriceText", labelTotalPriceText);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
    b.bind("cardReadImage", cardReadImage);
    b.bind("errorMessageLabel", errorMessageLabel);
    b.bind("buttonStartReading", buttonStartReading);
    b.bind("buttonCancel", buttonCancel);
    b.bind("buttonHome", buttonHome);
    b.bind("buttonBack", buttonBack);
}

void PsCardRead::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    auto self = std::static_pointer_cast<PsCardRead>(shared_from_this());
    setReaderStatusIndicator(std::make_unique<PpCardReaderStatus>(
        cardReaderStatusLabel, cardReaderLampLabel,
        std::weak_ptr<PpCardReaderStatusChangedDelegate>(
            std::shared_ptr<PpCardReaderStatusChangedDelegate>(self, this))));
    if (!usesMP200())
        readerStatusIndicator()->setInstructionKey(QStringLiteral("Text_008_7"));
    // Readings start by themselves on the MP200; the iPos start is its own path.
    buttonStartReading->setVisible(!usesMP200() && !isUnionPay());
    buttonStartReading->setEnabled(false);
    updateReaderImage();
    std::weak_ptr<PsCardRead> weak = self;
    versionObservation_ = readerData()._mp200AppVersion().subscribe([weak](auto&&, auto&&) {
        if (auto scene = weak.lock())
            scene->versionChanged();
    });
    if (!alreadyDialogAtCup_ && isUnionPay() && usesMP200())
        showUnionPayNoticeOnce();
    viewGone_ = connect(view(), &QObject::destroyed, this, [this] { detachReader(); });
}

void PsCardRead::setupContents() {
    PsPaymentSceneBase::setupContents();
    FittedText::setTitle(titlebarTitle, localizedString("Title_AcceptPayment"));
    askCardLabel->setText(localizedString("Text_008_1"));
    labelTotalPriceText->setText(localizedString("Price"));
    // Covered and uncovered, the scene keeps its picture, guidance and hint:
    // they are set once, when the scene comes on screen.
    if (!mp200TransactionObject_) {
        errorMessageLabel->clear();
        showGuidance(usesMP200() ? "Text_008_3" : "Text_008_7");
    }
    if (!usesMP200())
        buttonStartReading->setText(localizedString("kq_t_007"));
    buttonCancel->setText(localizedString("kq_t_005"));
}

void PsCardRead::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    // Back on screen after it had left: the status follows the reader again.
    if (PpCardReaderStatus* status = readerStatusIndicator())
        status->startObservingReader();
    setupNavigationButtons(buttonCancel, buttonHome, buttonBack);
}

void PsCardRead::viewDidAppear(bool animated) {
    PsPaymentSceneBase::viewDidAppear(animated);
    totalPriceLabel->setText(PmTransactionEntity::instance().amountText());
    // A scene closed above this one leaves it on top without its appearing.
    if (BcSceneChangerController* changer = sceneChanger(); changer && !changerConnection_)
        changerConnection_ = connect(changer, &BcSceneChangerController::activeSceneChanged, this,
                                     [this](ViewController*) { activeSceneChanged(); });
    startObservingReader();
}

void PsCardRead::viewWillDisappear(bool animated) {
    PsPaymentSceneBase::viewWillDisappear(animated);
    disconnect(std::exchange(changerConnection_, {}));
    stopObservingReader();
}

void PsCardRead::activeSceneChanged() {
    // Back on top once the signature's Return withdrew the approval (or a
    // UnionPay signature was left before its payment): the transaction that
    // read the card has ended and nothing stands, so a card read here is a
    // new order, read by a new transaction as on the scene's first showing.
    if (!isActiveScene() || attachedReader_ != CardReaderType::MP200 || mp200HostLeft_)
        return;
    const std::shared_ptr<PcMP200Transaction> ended = mp200TransactionObject_;
    if (!ended || !ended->hasEnded() || ledger().stands())
        return;
    removeTransactionObservers();
    // A tapped card recorded its own method: the new reading is for the one
    // the payment asked this scene to read for.
    if (mp200Method_)
        PmTransactionEntity::instance().paymentMethod = *mp200Method_;
    addTransactionObservers();
}

void PsCardRead::updateReaderImage() {
    if (usesMP200()) {
        showPicture(QStringLiteral("cardread_common"));
        updateCardReadImage();
    } else {
        updateIposImage();
    }
}

void PsCardRead::startObservingReader() {
    if (attachedReader_)
        return;
    attachedReader_ = PcHttpConfig::instance().cardReaderType();
    if (*attachedReader_ == CardReaderType::MP200)
        addTransactionObservers();
    else
        attachIposReader();
}

void PsCardRead::stopObservingReader() {
    detachReader();
    closeNetworkIndicator();
}

void PsCardRead::detachReader() {
    if (PpCardReaderStatus* status = readerStatusIndicator())
        status->stopObservingReader();
    const std::optional<CardReaderType> attached = std::exchange(attachedReader_, std::nullopt);
    if (attached == CardReaderType::MP200)
        removeTransactionObservers();
    else if (attached == CardReaderType::iPos)
        IposReaderLink::current().releaseDelegate(this);
}

bool PsCardRead::onMP200() const {
    return attachedReader_ ? *attachedReader_ == CardReaderType::MP200 : usesMP200();
}

void PsCardRead::cardReaderStatusChanged(bool connected) {
    // The MP200 transaction follows the reader itself.
    if (attachedReader_ == CardReaderType::iPos)
        onReaderConnectionChanged(connected);
}

bool PsCardRead::readerRefusesUnionPay() const {
    if (!PcCardReaderMP200Controller::isCardReaderOnline())
        return false;
    const QString version = readerData().mp200AppVersion();
    if (version == PcMP200Version::MP200_APP_VERSION_NO_DATA)
        return true;
    if (version.isEmpty())
        return false;
    // A version that is no whole number cannot be shown to take UnionPay.
    bool whole = false;
    const int number = version.toInt(&whole);
    return !whole || number < 5;
}

void PsCardRead::showUnionPayNoticeOnce() {
    if (!readerRefusesUnionPay()) {
        alreadyDialogAtCup_ = false;
        return;
    }
    std::weak_ptr<PsCardRead> weak = std::static_pointer_cast<PsCardRead>(shared_from_this());
    PpAlertViewController::showAlert(
        std::nullopt, localizedString("Dialog_004_1"),
        [weak] {
            if (auto scene = weak.lock())
                scene->personEndsPayment(PersonEnding::readerTooOld());
        },
        localizedString("kq_t_006"),
        // Kept waiting (behind the payment's ending, say), it tells nothing
        // once the reader turned out to take UnionPay or the reading ended.
        [weak] {
            const auto scene = weak.lock();
            return scene && scene->readerRefusesUnionPay() &&
                   !(scene->mp200TransactionObject_ && scene->mp200TransactionObject_->hasEnded());
        });
    alreadyDialogAtCup_ = true;
}

void PsCardRead::showErrorMessage(const QString& message) {
    if (errorMessageLabel)
        errorMessageLabel->setText(message);
}

void PsCardRead::requestFailed(const ICommonEntity*) {}

void PsCardRead::readerConnected(bool isPractice) {
    startMP200Reading(isPractice);
}

void PsCardRead::startMP200Reading(bool isPractice) {
    const auto& t = sessionTransaction();
    if (t && !t->mayStartReading())
        return;
    const bool threeWay = t && t->cardReadMode.get() == 4;
    if (threeWay && !PcMP200Version::isCorrespondedcardThreeWay(readerData())) {
        // With the version still unknown, its arrival asks again.
        if (!PcMP200Version::isEmptyMP200Version(readerData()))
            PpAlertViewController::showAlert(std::nullopt, localizedString("MP200Irr_202"), {},
                                             localizedString("kq_t_006"));
        return;
    }
    sendMP200StartMessage(isPractice, threeWay);
}

void PsCardRead::sendMP200StartMessage(bool isPractice, bool isThreeWay) {
    const auto& session = PmTransactionEntity::instance();
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const bool threeWayRead = isThreeWay && !isPractice;
    PcCardReaderMP200Controller::instance().send(
        PcBluetoothJSONSendMP200Data::makeTransactionInitMessage(
            isPractice, QString::number(session.amount), session.paymentMethod.code(), date,
            PaymentPlans::jpoCode(session.paymentPlan), isThreeWay,
            fromPaymentMethod(session.paymentMethod, threeWayRead)));
}

void PsCardRead::readerInfoReceived(bool) {}

void PsCardRead::updateCardReadImage() {
    if (!PmTransactionEntity::instance().placticeMode)
        return;
    showPicture(QStringLiteral("cardread_magnetic"));
    showGuidance("Text_008_3");
}

void PsCardRead::addTransactionObservers() {
    // One transaction for the scene's whole stay on screen.
    if (mp200TransactionObject_)
        return;
    auto& session = PmTransactionEntity::instance();
    // A UnionPay card waits for its PIN and its signature before it is paid.
    std::shared_ptr<PcMP200Transaction> t;
    if (isUnionPay())
        t = std::make_shared<PcMP200TransactionCup>();
    else
        t = std::make_shared<PcMP200Transaction>();
    session.mp200TransactionObject = t;
    if (isUnionPay()) {
        showPicture(QStringLiteral("cardread_magnetic"));
        showGuidance("Text_008_5");
    }
    t->sendChangeReadyWait();
    std::weak_ptr<PsCardRead> weak = std::static_pointer_cast<PsCardRead>(shared_from_this());
    auto observe = [weak](const char* key) {
        return [weak, key](auto&&, auto&&) {
            if (auto scene = weak.lock())
                scene->transactionValueChanged(QString::fromLatin1(key));
        };
    };
    modeObservation_ = t->cardReadMode.subscribe(observe("cardReadMode"));
    serverErrorObservation_ = t->qlrsErrorCode.subscribe(observe("qlrsErrorCode"));
    readerErrorObservation_ = t->cardReaderErrorCode.subscribe(observe("cardReaderErrorCode"));
    t->updateCardReadMode(session.paymentMethod);
    mp200Method_ = session.paymentMethod;
    mp200TransactionObject_ = t;
    t->startTransaction(true, std::shared_ptr<ITransactionController>(
                                  std::static_pointer_cast<PsCardRead>(shared_from_this()), this));
}

void PsCardRead::removeTransactionObservers() {
    if (!mp200TransactionObject_)
        return;
    modeObservation_.reset();
    serverErrorObservation_.reset();
    readerErrorObservation_.reset();
    PcCardReaderMP200Controller::instance().stop();
    // The transaction no longer reports to a scene that has gone.
    mp200TransactionObject_->transactionController.reset();
    auto& session = PmTransactionEntity::instance();
    if (session.mp200TransactionObject == mp200TransactionObject_)
        session.mp200TransactionObject.reset();
    mp200TransactionObject_.reset();
}

void PsCardRead::transactionValueChanged(const QString& keyPath) {
    if (keyPath == QLatin1String("cardReadMode"))
        showCardReadMode();
    else if (keyPath == QLatin1String("qlrsErrorCode"))
        showServerError();
    else if (keyPath == QLatin1String("cardReaderErrorCode"))
        showReaderError();
}

void PsCardRead::showCardReadMode() {
    const auto& t = sessionTransaction();
    if (!t || PmTransactionEntity::instance().placticeMode)
        return;
    const int mode = t->cardReadMode.get();
    for (const ModeLook& look : kModeLooks) {
        if (look.mode != mode)
            continue;
        showPicture(QString::fromLatin1(look.picture));
        showGuidance(look.guidance);
        return;
    }
}

void PsCardRead::showServerError() {
    const auto& t = sessionTransaction();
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

void PsCardRead::showReaderError() {
    const auto& t = sessionTransaction();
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

void PsCardRead::onReturn(QObject*) {
    BcSceneChangerController* changer = sceneChanger();
    if (!changer || !qobject_cast<PsCardRead*>(changer->activeSceneViewController()))
        return;
    if (!onMP200())
        return iposPersonStops(IposStop::Back);
    // Taken first: leaving the changer drops the transaction from the session.
    const std::shared_ptr<PcMP200Transaction> t = sessionTransaction();
    if (t && !t->personMayLeave())
        return;
    if (mp200Method_)
        PmTransactionEntity::instance().paymentMethod = *mp200Method_;
    closeScene();
    if (t)
        t->cancelTransaction();
}

void PsCardRead::onCancel(QObject*) {
    personEndsPayment(PersonEnding::cancelled());
}

bool PsCardRead::readingTakesEnding(const PersonEnding& ending) {
    // On the iPos the scene's Cancel resets the reader and settles the
    // money itself; no other hand ends an iPos reading with the reader
    // there (the microphone's alert comes before any).
    if (!onMP200()) {
        if (!ending.cancels())
            return false;
        iposPersonStops(IposStop::Cancel);
        return true;
    }
    // While money is out, the transaction ends the payment once it settles.
    const auto t = sessionTransaction();
    return t && t->personStops(ending);
}

std::shared_ptr<PsCardRead> PsCardRead::self() {
    return std::static_pointer_cast<PsCardRead>(shared_from_this());
}

void PsCardRead::showGuidance(const char* key) {
    if (cardReadLabel)
        cardReadLabel->setText(localizedString(key));
    if (readerStatusIndicator())
        readerStatusIndicator()->followGuide(QString::fromLatin1(key));
}

void PsCardRead::showPicture(const QString& name) {
    cardReadImageName_ = name;
    if (cardReadImage)
        cardReadImage->setPixmap(
            UIImageExtension::pixmapFromSdkBundle(isPad() ? name + QStringLiteral("_ipad") : name));
}

void PsCardRead::versionChanged() {
    if (!onMP200())
        return;
    if (!alreadyDialogAtCup_ && isUnionPay())
        showUnionPayNoticeOnce();
    const auto& t = sessionTransaction();
    if (t && t->cardReadMode.get() == 4 && !PcMP200Version::isEmptyMP200Version(readerData()))
        startMP200Reading(PmTransactionEntity::instance().placticeMode);
}

} // namespace zorv
