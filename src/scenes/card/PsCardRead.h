#pragma once

#include "gateway/PcHttpConfig.h"
#include "model/BmEntity.h"
#include "model/PaymentMethod.h"
#include "platform/foundation/Observable.h"
#include "platform/ui/Button.h"
#include "reader/ipos-adapter/iPosReaderDelegate.h"
#include "scenes/framework/PsPaymentSceneBase.h"
#include "transaction/ITransactionController.h"
#include "transaction/TransactionScenes.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zorv {

class PcMP200Transaction;
class PsEmvAppliSelect;
class PmEmvAuthorizeEntity;
class PmEmvAdviceEntity;
class PmFastPayment;
class PmInquiry;

// Asks for the card until the payment moves on.
//
// On the MP200 it follows the transaction it starts: the picture and guidance
// follow the way of reading, the hint line the gateway's and the reader's last
// word. The scene keeps one transaction from its first appearance until it
// leaves its changer: scenes laid over it (PIN, application choice,
// signature, results, the wait overlay) neither end nor restart the reading.
//
// On the iPos reader the scene drives reader and gateway itself: the user
// starts each reading; a swipe is paid at once, a chip card is authorised
// online and its advice sent on the reader's batch data; every reader state
// becomes a text, a retry or the end of the payment.
class PsCardRead : public PsPaymentSceneBase,
                   public ITransactionController,
                   public PpCardReaderStatusChangedDelegate,
                   public ITransactionScene,
                   public iPosReaderDelegate {
    Q_OBJECT
public:
    PsCardRead() : PsPaymentSceneBase(QStringLiteral("PsCardRead")) {}
    ~PsCardRead() override;

    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> askCardLabel;
    QPointer<QLabel> cardReadLabel;
    QPointer<QLabel> totalPriceLabel;
    QPointer<QLabel> labelTotalPriceText;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;
    QPointer<QLabel> cardReadImage;
    QPointer<QLabel> errorMessageLabel;
    QPointer<Button> buttonStartReading;
    QPointer<Button> buttonCancel;
    QPointer<Button> buttonHome;
    QPointer<Button> buttonBack;

    bool alreadyDialogAtCup() const { return alreadyDialogAtCup_; }
    const std::shared_ptr<PcMP200Transaction>& mp200TransactionObject() const {
        return mp200TransactionObject_;
    }
    // The picture on show, by its name without the tablet suffix.
    const QString& cardReadImageName() const { return cardReadImageName_; }

    virtual void updateReaderImage();
    virtual void startObservingReader();
    virtual void stopObservingReader();
    void cardReaderStatusChanged(bool connected) override;
    virtual void showUnionPayNoticeOnce();
    // The reader on the link cannot be shown to take UnionPay: its
    // application's version is not known yet, or is older than 5.
    bool readerRefusesUnionPay() const;
    void showErrorMessage(const QString& text) override;
    void requestFailed(const ICommonEntity* reply) override;
    void readerConnected(bool isPractice) override;
    virtual void startMP200Reading(bool isPractice);
    virtual void sendMP200StartMessage(bool isPractice, bool isThreeWay);
    void readerInfoReceived(bool isPractice) override;
    virtual void updateCardReadImage();
    virtual void addTransactionObservers();
    virtual void removeTransactionObservers();
    // On top again (a scene above it closed): a reading whose transaction
    // has ended, with nothing standing, starts anew.
    void activeSceneChanged();
    virtual void transactionValueChanged(const QString& keyPath);
    virtual void showCardReadMode();
    virtual void showServerError();
    virtual void showReaderError();

    // --- the iPos path ---
    using Text = std::optional<QString>;
    virtual void updateIposImage();
    virtual void attachIposReader();
    virtual void showIposReady();
    virtual void updateIposGuide(bool connected);
    virtual void onReaderConnectionChanged(bool connected);
    virtual void iposWaitingForCard();
    virtual void iposSwipeDataReady(const ipos::PcIposCardInfo& cardData);
    virtual void sendFastPayment(const ipos::PcIposCardInfo& cardData);
    virtual void sendEmvAuthorize(const ipos::PcIposCardInfo& cardData);
    virtual void returnOnlineResult(const PmEmvAuthorizeEntity& reply);
    virtual void showEmvApplicationList(const QStringList& labels);
    virtual void sendEmvAdvice(const ipos::PcIposCardInfo& cardData);
    // Copies an EMV advice reply or an inquiry's order record into the
    // session, then moves on to the signature or the success scene.
    virtual void storeResult(const EntityPtr& reply);
    virtual void sendInquiry();
    virtual void showRetryAlert();
    // `found`: the number of the order the inquiry found, which the answer
    // names.
    virtual void handleCommunicationFailure(bool captured, const Text& found = std::nullopt);
    virtual void goToFailure(const Text& orderID, const Text& cardNumber, const Text& message);
    virtual void showErrorText(const Text& message);
    virtual void goToSignature(const Text& orderID, const Text& jpo, const Text& authorizedCode,
                               const Text& paymentTime, const Text& transactionID);
    // The UnionPay signature for a swipe, under an order reference issued
    // for it: its Cancel closes that one, not a refused card's before it.
    virtual void goToCupSignature(const ipos::PcIposCardInfo& cardData);
    virtual void iposReaderStateChanged(iPosReaderState state,
                                        std::optional<TransactionResult> result,
                                        std::optional<ErrorPrefix> error);
    virtual void iposDisplay(qint64 code);
    // On the iPos reader, while the card is read or its money is out: the
    // reader is reset, no money request goes out any more, and once the money
    // has settled (an approval withdrawn) the payment ends cancelled, or as
    // an order that may stand where the withdrawal failed. The MP200
    // transaction hears it itself.
    bool hostGaveUp() override;

    void iPosWaitingUser() override { iposWaitingForCard(); }
    void iPosSwipeRead(const ipos::PcIposCardInfo& cardData) override {
        iposSwipeDataReady(cardData);
    }
    void iPosRequestOnlineProcess(const ipos::PcIposCardInfo& cardData) override {
        sendEmvAuthorize(cardData);
    }
    void iPosRequestSelectEmvApp(const QStringList& apps) override { showEmvApplicationList(apps); }
    void iPosBatchData(const ipos::PcIposCardInfo& cardData) override { sendEmvAdvice(cardData); }
    void iPosRequestDisplay(qint64 display) override { iposDisplay(display); }
    void iPosChangeReaderState(iPosReaderState state, std::optional<TransactionResult> result,
                               std::optional<ErrorPrefix> error) override {
        iposReaderStateChanged(state, result, error);
    }

    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::CardReading;
    }

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

public slots:
    void onReturn(QObject* sender = nullptr);
    void onCancel(QObject* sender = nullptr);
    void onTapStart(QObject* sender = nullptr);

protected:
    bool readingTakesEnding(const PersonEnding& ending) override;

private:
    // The instruction under the picture, and the reader caption's with it.
    void showGuidance(const char* key);
    void showPicture(const QString& name);
    void versionChanged();
    std::shared_ptr<PsCardRead> self();
    void fastPaymentFailed(const std::shared_ptr<PmFastPayment>& reply);
    void emvAuthorizeFailed(const std::shared_ptr<PmEmvAuthorizeEntity>& reply);
    void emvAdviceFailed(const std::shared_ptr<PmEmvAdviceEntity>& reply);
    void decideOnInquiry(const std::shared_ptr<PmInquiry>& reply);
    // After a reset that ends a reading: ready for the next Start with the
    // reader there, the reader-absent guidance without it.
    void readyForNextStart();
    // Lets go of the reader attached at the appearance, as it was attached
    // (the reader configured now may be another), and stops the status.
    void detachReader();
    // The reader this scene works with: the one it attached, before that
    // the configured one.
    bool onMP200() const;

    bool alreadyDialogAtCup_ = false;
    // The reader attached while the scene is in the changer's stack.
    std::optional<CardReaderType> attachedReader_;
    // Kept alive without its view (a transaction or a pending answer still
    // holds the scene once the library's window has gone), the scene lets go
    // of its reader as it would on leaving the screen.
    QMetaObject::Connection viewGone_;
    QMetaObject::Connection changerConnection_;
    // The host took its window back during this MP200 payment.
    bool mp200HostLeft_ = false;
    std::shared_ptr<PcMP200Transaction> mp200TransactionObject_;
    // The method the payment asked this scene to read for: a tapped card
    // records its own in the session, and Back hands this one to the
    // scenes before, which choose the next reading by it.
    std::optional<PaymentMethod> mp200Method_;
    QString cardReadImageName_;
    Subscription versionObservation_;
    Subscription modeObservation_;
    Subscription serverErrorObservation_;
    Subscription readerErrorObservation_;
    // A reset or a reading on the iPos reader is under way: losing the
    // reader now ends the payment.
    bool iposBusy_ = false;

    // ---- an iPos payment that ends once its money settles ----
    // Where the card's money stands is the payment's ledger: every request
    // goes out through it, and what it holds outlives the scenes laid over
    // this one (an approval held under the signature is still held after
    // the signature's Return).
    // The reader gave up, the gateway refused or left a request unanswered,
    // or the host took its window back: the reader is reset, no money
    // request goes out any more, an approval is withdrawn, and the ending
    // waits for the money's last answer.
    // Told: the ending's alert is up; its button ends the payment, or
    // offers Start again.
    enum class IposEnding { Running, ResettingReader, Settling, Told, Ended };
    bool iposWindingUp() const { return iposEnding_ != IposEnding::Running; }
    // What the reader reports once the payment winds up (its card, its
    // request to go online or choose an application, its batch data, its
    // states) moves nothing: the ending stands. Logs what was dropped.
    bool iposDropsReaderWord(const char* what) const;
    // What of the card the reading a Start opened waits for: the card
    // itself (its swipe, the chip's request to go online, the application
    // list it asks for), then after the chip's online request its batch
    // data. One card per Start: the reading is over once its card went to
    // the gateway, once a refusal offered Start again, or once it ended.
    enum class IposReading { Over, Card, BatchData };
    // A card's word the reading does not wait for (`word` says which it
    // is): logged and dropped.
    bool iposDropsWordAfterReading(const char* what, IposReading word = IposReading::Card) const;
    // The person's Cancel or Back, or Stop on the application list: the
    // reader is reset and the money settled as on any ending (an approval
    // held is withdrawn); then Cancel ends the payment cancelled, Stop ends
    // it as stopped (9001) and Back closes the scene. An ending decided
    // before (a refusal, a lost answer, the reader's failure) stands and the
    // tap changes nothing; one that would offer Start again gives way to
    // the tap.
    enum class IposStop { Cancel, Back, ListStop };
    void iposPersonStops(IposStop stop);
    // The reader ended the reading, with `message` for the person: a failure,
    // or a retry that offers Start again. With money out, the reset and the
    // alert wait for it to settle.
    void iposReaderEnds(const QString& message, bool retry);
    // Resets the reader, then ends the payment once its money has settled.
    // The application list goes with the reading it was shown for.
    void iposWindUp();
    // A new order for the card the reader read (its swipe, its chip's
    // online request) may go out: nothing is out or stands. Logs `what`
    // when it may not.
    bool iposMayAskNewOrder(const char* what) const;
    // An advice's (or the inquiry's) capture: kept where the payment goes
    // on (held for the signature's capture where the card asks for one);
    // withdrawn, and false, where it winds up.
    // `number` is the completed order's gateway number, kept before any
    // withdrawal.
    bool iposKeepsCompleted(const Text& number);
    // Withdraws the approval the payment can no longer keep; `number`, the
    // gateway's number of an approval just answered, is kept first, so that
    // an order that may stand is named by its answer.
    void iposWithdraw(const Text& number = std::nullopt);
    // The Start's reading is over: the reader's later word about its card
    // asks for nothing, and what only its card could complete (a decline
    // into its advice, its offline approval) ends with it.
    void iposReadingOver();
    // A money request went unanswered and nothing settles it: once the
    // reader is reset the payment ends telling that the server did not
    // answer, rather than that nothing happened or the reader's word.
    void iposEndUnanswered();
    // The gateway refused the card: once the reader is reset the refusal
    // ends the payment, with its alert where the person is still there.
    void iposEndRefused(const Text& orderID, const Text& cardNumber, const QString& message);
    // Ends the payment once the reader is reset and the money has settled:
    // the ending's alert with the person there; else cancelled, or on the
    // failure scene with what the session holds.
    void iposEndIfSettled();
    // The failure alert whose button shows the failure scene, with
    // `failureText` there, or the session's text where none.
    void alertThenFail(const QString& alertText, const Text& orderID = std::nullopt,
                       const Text& cardNumber = std::nullopt,
                       const Text& failureText = std::nullopt);
    // The retry alert whose button makes the scene ready for Start.
    void alertThenRetry(const QString& alertText);
    // The chip's application list this scene put over itself.
    std::weak_ptr<PsEmvAppliSelect> iposList_;
    IposEnding iposEnding_ = IposEnding::Running;
    IposReading iposReading_ = IposReading::Over;
    // The ledger's reading of the current Start: what only its card can
    // complete belongs to it.
    PaymentLedger::Reading iposLedgerReading_ = PaymentLedger::noReading;
    // The chip's EMV run started in this Start: batch data with no online
    // request before it is then the card's own offline approval; before
    // it, a word of an earlier reading.
    bool iposChipStarted_ = false;
    // The reset after a refusal that offers the card again is out: the
    // reader lost now ends the payment, as during a reading.
    bool iposRetryReset_ = false;
    bool iposHostLeft_ = false;
    std::optional<IposStop> iposPersonStop_;
    // The alert of the ending (the reader's, a refusal's), kept while the
    // reader is reset and the money settles.
    std::optional<QString> iposAlert_;
    // The payment ends on the failure scene: the reader failed, the gateway
    // refused, a withdrawal failed, or the order inquiry ended it.
    bool iposEndsInFailure_ = false;
};

} // namespace zorv
