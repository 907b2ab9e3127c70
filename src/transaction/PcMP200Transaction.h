#pragma once

#include "model/CardReadMode.h"
#include "model/PaymentMethod.h"
#include "platform/foundation/Observable.h"
#include "reader/mp200/PcBlueToothData.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PersonEnding.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/ITransactionController.h"
#include "transaction/InputSuspension.h"
#include "transaction/PcTransactionController.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class BcSceneChangerController;
class BmEntity;
class PmEmvAdviceEntity;
class PmEmvAuthorizeEntity;
class PmEmvclAuthorizeEntity;
class PmInquiry;
struct OrderInquirySteps;
class PmFastPayment;
// Declared with the gateway's result codes, whose header moc cannot read.
enum class EmvAuthorizeFailureType;

// One card transaction on the MP200: it takes every message the reader
// sends, routes it by its kind to a handler, sends the gateway request the
// card calls for, tells the reader the outcome and moves the flow to the next
// scene. Always owned by a shared pointer (the session, the reader's
// handlers, requests in flight and alerts on screen hold it). Main thread.
//
// A transaction ends once: the first ending (signature, success or failure
// scene) counts, later ones are logged and dropped. Its input suspension is
// one token, released once.
class PcMP200Transaction : public PcTransactionController,
                           public std::enable_shared_from_this<PcMP200Transaction> {
public:
    using Message = PcBlueToothData;
    using MessagePtr = PcBlueToothDataPtr;
    using Text = std::optional<QString>;
    // Told whether the payment ended approved.
    using Completion = std::function<void(bool approved)>;

    PcMP200Transaction();
    ~PcMP200Transaction() override;
    PcMP200Transaction(const PcMP200Transaction&) = delete;
    PcMP200Transaction& operator=(const PcMP200Transaction&) = delete;

    // ---- State ----
    // How the card is to be read now (0 to 4).
    Observable<int> cardReadMode{0};
    std::shared_ptr<ITransactionController> transactionController;
    // Result code of the last refused request.
    Observable<QString> qlrsErrorCode;
    // Error class of the last reader error.
    Observable<QString> cardReaderErrorCode;
    bool needTransactionInit = false;
    EmvAuthorizeFailureType emvAuthorizeFailureType; // normal at creation
    qint64 amount = 0;
    QString goodsDescription;

    // ---- Start and dispatch ----
    // A prompt of the reader came on screen: the reader is registered again;
    // the scene that started the reading stays the one told of it.
    virtual void resumeTransaction(bool unused);
    virtual void startTransaction(bool needTransactionInit,
                                  std::shared_ptr<ITransactionController> controller);
    // Handles the message when the scene on screen takes reader messages,
    // else drops it; a message arriving during a scene change is held and
    // handled, in order, once the change has ended.
    virtual void handleReaderData(const MessagePtr& message);
    virtual void receiveError(const Message& message);
    virtual void receiveMP200Data(const Message& message);
    virtual void receiveMSRCardInfo(const Message& message);
    virtual void receiveInputPIN(const Message& message);
    virtual void receiveEMVCardInfo(const Message& message);
    virtual void receiveSelectICAppStart(const Message& message);
    virtual void receiveSelectICAppEnd(const Message& message);
    virtual void receiveEMVAdviceRequest(const Message& message);
    virtual void receiveTransactionCancel(const Message& message);
    virtual void receiveEMVContactless(const Message& message);
    virtual void receiveContactlessAOSA(const Message& message);
    virtual void receiveRetryEMVContactless(const Message& message);
    virtual void receiveMSRCardInfoForMileage(const Message& message);
    // The reader (back) on the link is sent the reading's start only while
    // no money of the card is out or stands; the start closes what the card
    // before left on screen.
    virtual void cardReaderDidConnect();
    // The payment still hears the reader, no money of the reading is out or
    // stands, and the payment has not reached its ending: a start would cut
    // nothing, and the card it reads is heard. Every start of a reading,
    // whoever sends it, asks this first.
    bool mayStartReading() const;
    // Tells the reader to wait for a member card (always JSON), when a
    // reading may start; false, and nothing sent, otherwise.
    bool startMemberCardReading(bool isPractice);
    virtual void cardReaderDidDisconnect();

    // ---- Gateway steps ----
    virtual void sendFastPayment(const Message& message);
    // The chip, advice, contactless and mileage steps.
    virtual void sendEmvAuthorize(const Message& message);
    virtual void sendEmvAdvice(const Message& message);
    virtual void sendEmvclAuthorize(const Message& message);
    virtual void sendMileAccrual(const Message& message);
    // The advice with the customer's signature image, sent by the UnionPay
    // signature scene on a transaction made for it and never started.
    virtual void sendEmvAdviceWithSignature(const MessagePtr& message,
                                            const std::optional<QByteArray>& signData,
                                            Completion completion);

    // ---- Chip advice results ----
    // Stores an approved advice (or the order record of an inquiry). True
    // when it moved to the signature scene: the caller then shows no success.
    virtual bool emvAdviceSucceeded(const Message& message, const BmEntity* result);
    virtual void emvAdviceFailed(const MessagePtr& message,
                                 const std::shared_ptr<PmEmvAdviceEntity>& reply,
                                 Completion completion);
    // The advice request failed or went unanswered: booked in the ledger,
    // then settled as emvAdviceFailed says.
    void emvAdviceRequestFailed(const MessagePtr& message,
                                const std::shared_ptr<PmEmvAdviceEntity>& reply,
                                Completion completion);
    virtual void storeEmvAdviceOrderInfo(const BmEntity* result);
    virtual void decideEmvAdviceAfterInquiry(bool userGaveUp, const PmInquiry* reply,
                                             const Completion& completion);
    virtual void inquireEmvOrder(const MessagePtr& message, Completion completion);
    virtual void showEmvAdviceRetryAlert(const MessagePtr& message, Completion completion);

    // ---- Mileage results ----
    virtual void mileAccrualFinished(const BmEntity* result);
    virtual void decideMileAccrualAfterInquiry(bool userGaveUp, const PmInquiry* reply);
    virtual void inquireMileAccrualOrder();
    virtual void showMileAccrualRetryAlert();

    // ---- Contactless results ----
    virtual void emvclAuthorizeSucceeded(const Message& message, const BmEntity* result);
    virtual void storeEmvclOrderInfo(const BmEntity* result);
    virtual void decideEmvclAfterInquiry(bool userGaveUp, const PmInquiry* reply);
    virtual void inquireEmvclOrder(const MessagePtr& message);
    virtual void showEmvclRetryAlert(const MessagePtr& message);

    // ---- Endings and scene changes ----
    virtual void setCardReadModeOne();
    virtual void setCardReadModeTwoOrFour();
    virtual void closeInputPINScene();
    virtual void showInputPINScene();
    virtual void showSelectICAppScene();
    virtual void closeSelectICAppScene();
    virtual void finishWithFailure(const Text& orderId, const Text& cardNumber,
                                   const Text& errorMessage);
    virtual void handleCardReaderError(const QString& errorCode, const QString& triggerCode);
    // The detail key of a reader error: prefix, "0x", trigger code upper-cased.
    static QString makeErrorCodeText(const QString& prefix, const QString& triggerCode);
    virtual void sendEmvAuthorizeResultToReader(const PmEmvAuthorizeEntity& entity);
    virtual void updateCardReadMode(const PaymentMethod& method);
    virtual void finishWithSuccess(const Text& orderId, const Text& jpo, const Text& authCode,
                                   const Text& paymentTime, const Text& transactionId);
    virtual bool showSignatureBeforeAdvice(const Message& message);
    virtual void showCupShinhanSignature(const Message& message);
    virtual void finishMileAccrualWithSuccess();
    virtual void cancelTransaction();
    virtual void sendChangeReadyWait();
    // The host took its window back: nobody sees the screens any more. The
    // reader is called off and nothing it says is heard from now on, no
    // money request goes out, and the payment ends as the reader giving up
    // would end it, once the money has settled, without a tap on an alert:
    // cancelled, unless the reader's own ending came first or the withdrawal
    // of an approval failed. A gateway's alert on screen keeps its own
    // ending: the stand-in taps it. False when the payment's ending was
    // reached already (the signature or a result scene answers it).
    virtual bool hostGaveUp();
    // The person ended the payment (Cancel on the card's scene, Stop while
    // the cardholder acts on the reader, OK on the notice that the reader's
    // application cannot take the payment): the reader is called off, and
    // the stop takes the money's road as the reader giving up does, with the
    // person's ending in place of the reader's. A request out (or an order
    // in doubt) is waited for: approved, the order is withdrawn and then the
    // person's ending runs; refused, it runs at once; a withdrawal refused
    // or unanswered ends the payment as an order that may stand; an answer
    // lost ends it in doubt. A member card's accrual decides as its answer
    // says. An ending already decided (a doubt, a gateway's alert) stands.
    // True when the payment waits for the money; false: nothing is out, and
    // the caller ends the payment now.
    virtual bool personStops(const PersonEnding& ending);
    // The person would leave the card's scene without ending the payment
    // (Back, another way to find the member): false, and logged, while the
    // money or an ending on screen decides; the control then waits for it.
    virtual bool personMayLeave() const;

    // True once an ending has been reached.
    bool hasEnded() const { return ended_; }
    bool holdsInputSuspension() const { return suspension_.held(); }
    int requestsInFlight() const { return requestsInFlight_; }
    const PaymentLedger& ledger() const { return *ledger_; }
    std::size_t heldMessageCount() const { return held_.size(); }
    // Something waits for a scene change to end: the reader's messages held
    // meanwhile, or the closing of the card's prompts.
    bool waitsForASceneChange() const { return !held_.empty() || closePromptsAfterChange_; }

protected:
    // The request's answers; both release the input suspension first.
    void fastPaymentApproved(const std::shared_ptr<PmFastPayment>& reply);
    void fastPaymentFailed(const std::shared_ptr<PmFastPayment>& reply);
    // Where the money of the payment stands (the payment's ledger, which
    // outlives this transaction): the one thing, beside a reader that gives
    // up, that decides when and how the payment ends.
    using Money = PaymentLedger::Money;
    using Ask = PaymentLedger::Ask;
    // The reader gave up on the card (its error, its cancel, its loss) with
    // `text`: the ending it calls for is kept at once (the first one counts;
    // none: the payment's own answer decides), no money request goes out
    // from then on, and when the ending runs depends on the money, never on
    // a tap of an alert that another may replace:
    //
    //   money        the reader gives up          the money settles
    //   None         its alert; the button ends   -
    //   Out          its alert; kept              approved: withdrawn (a lost
    //                                             reader's capture stands);
    //                                             refused: the reader's ending
    //   Held         its alert; withdrawn at      -
    //                once: nothing will complete
    //                the approval now
    //   InDoubt      kept, no alert: the          captured: as approved; not
    //                inquiry's alerts hold the    captured, or given up: the
    //                screen                       inquiry's ending
    //   Withdrawing  its alert; kept              withdrawn: the reader's
    //                                             ending; refused or unanswered:
    //                                             9010, the order may stand
    //   Unanswered   dropped, no alert: the       -
    //                doubt is the ending, and
    //                its alert stays up
    //   Refused      dropped, no alert: the       -
    //                gateway's refusal is the
    //                ending, and its alert stays
    //                up; a refusal that gives way
    //                to the reader: as None
    //   Decided      dropped, no alert: the       -
    //                money's ending runs
    // The ending is handed the transaction: kept in it, it holds no owner.
    //
    // The host that takes its window back gives up the same way, with no
    // alert: at None its ending runs at once, and an approval is withdrawn
    // as above; but an ending already on screen (a gateway's alert) stands,
    // for the stand-in to tap as a person would.
    using ReaderEnding = std::function<void(PcMP200Transaction&)>;
    void readerGivesUp(const QString& text, ReaderEnding ending);
    // Keeps `ending` unless one is kept already: the first one counts.
    void keepReaderEnding(ReaderEnding ending);
    // A reader's alert with its button's action, unless the gateway's answer
    // holds the screen, when it is asked for or when it would come up: the
    // inquiry's alerts (they would be replaced, and the inquiry with them) or
    // the alert of an ending the answer decided. One whose button runs the
    // kept reader ending (`endsThePayment`) holds the screen while it does:
    // an alert put over it (another reader's version notice, say) would end
    // the payment otherwise, or not at all.
    void showReaderAlert(const QString& text, std::function<void()> action,
                         bool endsThePayment = false);
    bool readerAlertDue() const;
    bool readerAlertEndsThePayment() const;
    // Nothing was taken, or the approval was withdrawn: the kept reader
    // ending runs. True when one ran.
    bool runReaderEnding();
    // An approval the payment cannot keep (it came after the reader gave up,
    // or the reader gave up on it): the order is cancelled at the gateway,
    // and the reader's ending runs once that answers; a withdrawal refused
    // or unanswered ends the payment as an order that may stand instead.
    // The caller has settled the request's count. `number` is the gateway's
    // number of an approval just answered: kept first, so that an order that
    // may stand is named by its answer.
    void withdrawApprovedOrder(const std::optional<QString>& number = std::nullopt);
    // The withdrawal failed, for `reason`: whoever gave the payment up, the
    // host hears that the order may stand.
    void endOnOrderMayStand(const QString& reason);
    // False, and logged, once the reader gave up, or while the ledger
    // refuses `ask`: no second request goes out over one whose fate is
    // unknown, that stands, is being withdrawn or already decided.
    bool mayAskForMoney(Ask ask, const char* what) const;
    // Sends through the ledger what mayAskForMoney lets out; `send` starts
    // the request. False when nothing went out.
    bool sendMoney(Ask ask, const char* what, const std::function<void(const MoneyPass&)>& send);
    // The gateway refused the money request: nothing was taken, and its
    // alert's button ends the payment with the refusal; held in the money,
    // so no reader ending replaces it.
    void endOnRefusal(const QString& text, std::function<void()> ending);
    // Whether the reader's word (its error, its cancel, its loss) or the
    // host's leaving replaces a refusal on screen, their ending then the
    // payment's: a refused member card hands the reading back to the reader.
    // A card payment's refusal stays.
    virtual bool refusalGivesWayToReader() const { return false; }
    // The reader spoke up, or the host left, over a refusal that gives way:
    // nothing stands, and their ending runs as it would with nothing out.
    void refusalGivesWay();
    // Money is out, or an ending stands on screen: the money, not a
    // control, decides when and how the payment ends.
    bool moneyDecides() const;
    // A gateway answer's alert whose button ends the payment as the answer
    // calls for: that ending is decided on screen, and a host leaving does
    // not replace it.
    void showEndingAlert(const QString& text, std::function<void()> ending,
                         const QString& buttonTitle);
    // The payment ends on the gateway's decline into the advice that the
    // reader, giving up, never asked for: its code and its order.
    void endOnDecline();
    // The payment ends as cancelled on the reader.
    void endOnReaderCancel(const QString& text);
    // The payment ends with the reader's error.
    void endOnReaderError(const QString& sdkCode, const QString& detailKey, const QString& message);
    // The host took its window back, or the person cancelled over an
    // approval now withdrawn: the payment ends cancelled.
    void endCancelled();
    // The person's ending, once the money has settled.
    void endOnPersonEnding(const PersonEnding& ending);
    // The answer of a money request was lost and no inquiry settles it: the
    // doubt is the payment's ending (1006; 9009 with the incomplete notice
    // for a UnionPay chip card), on an alert with `buttonTitle`. It is held
    // in the money, so no reader ending replaces it.
    void endInDoubt(bool unionPayChip, const QString& buttonTitle);
    // The reader is told to stop: the reading is over.
    void endReading();
    // The one way this transaction opens the signature, and the reader is
    // stopped: the cardholder signs on it, so the card's wait ends first and
    // the scene takes taps; once it shows, the reader's prompts for the card
    // (the PIN wait, the application choice) lying beneath it go, so its
    // Return brings back the card-reading scene.
    void openSignature(bool unionPay, const SelectNextScene::SignatureValues& values = {});
    // A prompt of the reader (the PIN wait, the application choice) asks
    // the cardholder about the card to be read: shown only while this
    // transaction may still take a new card. Logs `what` when it may not.
    bool promptShows(const char* what) const;
    // A card's word that asks for a new order is heard only while one may go
    // out; then the card it names, read as `kind`, replaces whatever a card
    // before it in this reading left: the method, and its facts whole.
    // False, and nothing changed, when the ledger refuses it.
    bool takeNewCard(const Message& message, const char* what, CardReadedType kind);
    // The gateway refused the card with a code that has the reader read one
    // again: the refused card's method (a tap's) and its prompts (the PIN
    // wait, the application choice) end with it, whatever the code, so what
    // the reader says next is the reading's own.
    void cardRefusedReadAgain();
    // The reader's prompts on top of the card-reading scene go.
    void closeCardPrompts();
    // A chip's authorisation or advice refused with such a code: the stripe
    // is asked for on 104, and any code's but 104's or 201's message is shown
    // while the reader reads again.
    void chipRefusedReadAgain(const QString& code, const QString& shown);
    // The reader is told to stop and nothing it says is heard from now on;
    // no money request goes out unless a member card's accrual decides.
    void callOffReader();
    // A card-flow request goes out: input suspended until its answer.
    void requestStarted();
    void requestAnswered();
    // An approved chip authorisation, or one withdrawn: the request is done,
    // but the wait overlay and the suspension stay until the next answer.
    void requestAnsweredKeepingWait();
    // After the current step: the wait overlay goes and input comes back.
    void endWaitAfterThisStep();
    // The success or failure scene at the end of a chip or contactless
    // payment, once.
    void finishWithOutcome(bool approved);
    void emvAuthorizeApproved(const std::shared_ptr<PmEmvAuthorizeEntity>& reply);
    void emvAuthorizeFailed(const std::shared_ptr<PmEmvAuthorizeEntity>& reply);
    void emvclAuthorizeFailed(const MessagePtr& message, bool withCapture,
                              const std::shared_ptr<PmEmvclAuthorizeEntity>& reply);
    // The inquiry steps of each flow, holding this transaction weakly.
    std::shared_ptr<const OrderInquirySteps> emvAdviceInquirySteps(const MessagePtr& message,
                                                                   Completion completion);
    std::shared_ptr<const OrderInquirySteps> emvclInquirySteps(const MessagePtr& message);
    std::shared_ptr<const OrderInquirySteps> mileInquirySteps();
    void mileAccrualFailed(const std::shared_ptr<class PmMileAccrual>& reply);
    // Routes a message by its kind, once it was heard: no scene change
    // runs, a scene that takes reader messages is on top, and the reader
    // has not shown that it lost the card's dialogue.
    virtual void dispatch(const Message& message);
    // The reader waits for a card anew: what the card kind keeps of the
    // reading before (a swipe waiting for its PIN) goes with it.
    virtual void readingStartsAgain() {}
    // True when no ending was reached yet; else logs `what` as dropped.
    bool mayEnd(const char* what) const;
    // Marks the ending; false (and logged) when one was reached before.
    bool beginEnding(const char* what);
    // The reader went away or cancelled: with nothing in flight to end the
    // wait, the overlay goes and the suspension is released, so the alert
    // can be tapped.
    void releaseWaitWithoutRequest();
    // Where the goods information of a mileage ending comes from.
    std::shared_ptr<class MileInputGoodsInfo> mileageGoodsInfo(BcSceneChangerController* changer);
    void notifyController(const std::function<void(ITransactionController&)>& call);
    // Sends a legacy text as it is.
    static void sendToReader(const QString& text);

private:
    void registerWithReader(bool keepPartialFrame);
    // The reader back on the link waits for a card anew: nothing of the
    // reading before passes (its held words, its prompts, its card's facts).
    void startReadingAgain();
    // What every reader message goes through, for every card kind: the
    // scene on top takes it, and a reader back over the card's money that
    // opens a new reading has lost the card's dialogue; then dispatch.
    void hear(const Message& message);
    // Back over the card's money, the reader opened a new reading (`message`
    // is its first word): settled as a lost reader, true; else false.
    bool readerLostTheCard(const Message& message);
    void drainHeldMessages();
    // The reader went away: what it sent and is still held is dropped, and
    // so is anything after, until a reader is back on the link.
    void dropReaderMessages();
    // The reader went away: heard as its loss unless it was called off.
    void readerLostOrDropped();
    void scheduleDrain();

    InputSuspension suspension_;
    int requestsInFlight_ = 0;
    bool ended_ = false;
    // The advice went out with the cardholder's signature, after the reader's
    // dialogue had stopped: no other reading of the card can follow.
    bool adviceAfterSignature_ = false;
    // The reader cancelled or gave up on the card with an error (or the host
    // left), and the merchant is told the payment failed: an approval that
    // comes after it is withdrawn at the gateway, and no money is asked for.
    bool readerGaveUp_ = false;
    // The payment's money: taken from the payment when this transaction is
    // made, and shared with its other transactions and scenes.
    const std::shared_ptr<PaymentLedger> ledger_;
    // This transaction's presentation of the card, once started: what only
    // the card can complete belongs to it and ends with it.
    PaymentLedger::Reading reading_ = PaymentLedger::noReading;
    // The method the payment asked this reading for: a card read by chip or
    // stripe after a refused tap pays with it, not as the tap.
    std::optional<PaymentMethod> readingMethod_;
    // The ending the reader called for when it gave up, until it runs.
    ReaderEnding readerEnding_;
    // A member card's accrual is out or was credited: its answer, not a
    // reader error that follows the card, decides the payment.
    bool accrualDecides_ = false;
    // An alert of a gateway's answer is up, and its button ends the payment.
    bool endingOnScreen_ = false;
    std::deque<MessagePtr> held_;
    bool drainScheduled_ = false;
    // The reader went away: its words are dropped until a reader is back on
    // the link.
    bool readerLost_ = false;
    // The money the reader went away over (noStake: none): that card's
    // dialogue went with it, and a reader back over it cannot go on with it;
    // it ends as that money settles.
    PaymentLedger::Stake cardLostOver_ = PaymentLedger::noStake;
    // The host took its window back.
    bool hostLeft_ = false;
    // The host or the person called the reader off: what it says is dropped.
    bool readerCalledOff_ = false;
    // The reader told an AOSA (a whole number) for the card to come, and no
    // card has come since.
    bool aosaForTheNextTap_ = false;
    // The reading's start went to the reader once: another is a return.
    bool readingStarted_ = false;
    // The money the reader came back over, sent no start; it speaks for that
    // money alone, and ends as the money settles (noStake: none).
    PaymentLedger::Stake cameBackOver_ = PaymentLedger::noStake;
    // The card's prompts are to close once the scene change running ends: a
    // prompt being pushed is on top only then.
    bool closePromptsAfterChange_ = false;
};

} // namespace zorv
