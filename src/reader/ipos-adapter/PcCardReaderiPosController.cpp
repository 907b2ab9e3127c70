/*
 * Stands between the card reader facade and the scene that takes a payment: it turns the facade's
 * callbacks into reader states and card data for a weakly held delegate. A trade runs from
 * startTrade through the reader's identity to a swipe or a chip run, and closes with card data,
 * batch data or a final state. tradeOpen_ tells whether the delegate is still owed an end, and
 * tradeCut_ makes late reports of a trade whose reader was unplugged be dropped. Resets block, so
 * they run on their own queue, one at a time, and complete on the main thread.
 */
#include "reader/ipos-adapter/PcCardReaderiPosController.h"

#include "model/PaymentMethod.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/audio/AudioRoute.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/audio/OutputVolume.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "reader/ipos/MPOSService.h"
#include "scenes/framework/PcScreenServices.h"

#include <QCalendar>
#include <QDateTime>

namespace zorv {

// The shared adapter is built on first use and then kept for the life of the program. Only this
// one installs itself in the screen services; an adapter made with create() leaves them alone.
PcCardReaderiPosController& PcCardReaderiPosController::instance() {
    static const std::shared_ptr<PcCardReaderiPosController> adapter = [] {
        auto created = create(&ipos::MPOSService::sharedInstance(), AudioRoute::shared(),
                              MicrophonePermission::shared(),
                              PcScreenServices::instance().iPosReaderStatusString);
        created->installScreenServices();
        return created;
    }();
    return *adapter;
}

// Construction takes two steps because shared_from_this() works only once a shared_ptr owns the
// object, and setUp() hands such a pointer to the facade.
std::shared_ptr<PcCardReaderiPosController>
PcCardReaderiPosController::create(ipos::MPOSService* facade, AudioRoute& route,
                                   MicrophonePermission& permission,
                                   Observable<QString>& readerStatusString) {
    std::shared_ptr<PcCardReaderiPosController> adapter(
        new PcCardReaderiPosController(facade, route, permission, readerStatusString));
    adapter->setUp();
    return adapter;
}

PcCardReaderiPosController::PcCardReaderiPosController(ipos::MPOSService* facade, AudioRoute& route,
                                                       MicrophonePermission& permission,
                                                       Observable<QString>& readerStatusString)
    : transaction_(PmTransactionEntity::instance()), iPosReader_(facade), route_(route),
      permission_(permission), readerStatusString_(readerStatusString),
      resetQueue_(std::make_unique<SerialQueue>("ipos.adapter.reset")) {}

PcCardReaderiPosController::~PcCardReaderiPosController() {
    // The job on this queue uses a raw pointer to the adapter, so the queue is taken down first,
    // while the other members still exist.
    resetQueue_.reset();
}

void PcCardReaderiPosController::setUp() {
    // The flag starts as Disconnected before the audio is started, so that a link report raised by
    // the start is not overwritten. The delegate is also in place by then.
    setReaderStatusFlag(iPosConnectType::Disconnected);
    if (iPosReader_) {
        iPosReader_->setDelegate(shared_from_this());
        iPosReader_->setQueue(nullptr);
        iPosReader_->setPosType(0);
        iPosReader_->startAudio();
    }
    setSystemVolume(0.7f);
}

void PcCardReaderiPosController::installScreenServices() {
    PcScreenServices& services = PcScreenServices::instance();
    // The services outlive any one caller, so their closures hold the adapter weakly. Without an
    // adapter isPosExist answers false, and resetPos still calls done so that nobody waits for it
    // in vain.
    std::weak_ptr<PcCardReaderiPosController> weak = weak_from_this();
    services.isPosExist = [weak] {
        const auto self = weak.lock();
        return self && self->isPosExist();
    };
    services.resetPos = [weak](std::function<void()> done) {
        if (const auto self = weak.lock())
            self->resetPos(std::move(done));
        else if (done)
            done();
    };
}

// --- trade ---

void PcCardReaderiPosController::startTrade() {
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "start trade";
    // What an earlier trade left behind goes before the new one opens. Clearing tradeCut_ is what
    // lets the reader's reports through again after an unplugged trade.
    cardData_.clear();
    pendingBatchData_.reset();
    tradeOpen_ = true;
    tradeCut_ = false;
    // Only the identity is asked for here. The trade itself starts in onMposIdResult, once a
    // non-empty identity has come back.
    if (iPosReader_)
        iPosReader_->getMPosId();
}

void PcCardReaderiPosController::stopTrade() {
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "stop trade";
    // The delegate is dropped first, so nothing the reader still reports about this trade reaches
    // it. A new delegate has to be set before the next trade.
    delegate_.reset();
    tradeOpen_ = false;
    isOnlySwipeCard_ = false;
    returnReversalData_ = false;
    pendingBatchData_.reset();
    cardData_.clear();
    // The reader may take its whole exit time to leave the trade: that wait
    // belongs on the reset queue, never on the caller's thread.
    if (isHeadphonesPlugged())
        startReset();
}

void PcCardReaderiPosController::sendOnlineProcessResult(const QString& tlv) {
    if (iPosReader_)
        iPosReader_->sendOnlineProcessResult(tlv);
}

void PcCardReaderiPosController::selectEmvApp(qint64 index) {
    if (iPosReader_)
        iPosReader_->selectEmvApp(index);
}

void PcCardReaderiPosController::cancelSelectEmvApp() {
    if (iPosReader_)
        iPosReader_->cancelSelectEmvApp();
}

void PcCardReaderiPosController::changeState(iPosReaderState state,
                                             std::optional<ErrorPrefix> error) {
    // The result goes with its state whatever raised it (a decline, which the
    // reader reports apart from its result; a card of a kind the payment does
    // not take; result 13): the host's error code is read from it.
    const std::optional<TransactionResult> result = resultForState(state);
    // The locked pointer keeps the delegate alive through the call below, even if the call makes
    // its owner let go of it.
    const auto delegate = delegate_.lock();
    // States and their codes only: card data never reaches the log.
    QString line = QStringLiteral("[iPosAdapter] state %1").arg(iPosReaderStateName(state));
    if (result)
        line += QStringLiteral(" result %1").arg(qint64(*result));
    if (error)
        line += QStringLiteral(" error %1").arg(qint64(*error));
    if (!delegate)
        line += QStringLiteral(" (no delegate)");
    Log::write(LogArea::IPos, line);
    // The reader's progress and a failed swipe it lets the card try again
    // after; every other state ends the trade for the delegate.
    const bool goesOn = (state == iPosReaderState::Mpos_ID_RESULT && !mposId_.isEmpty()) ||
                        state == iPosReaderState::Start_EMV || state == iPosReaderState::Swipe_FAIL;
    // The trade is closed before the delegate is called, so a delegate that starts a new trade
    // from inside the call keeps that trade open. Mpos_ID_RESULT with an empty identity counts as
    // an end.
    if (!goesOn)
        tradeOpen_ = false;
    if (delegate)
        delegate->iPosChangeReaderState(state, result, error);
}

// Asked at the top of the callbacks that report on a trade; true means the report must be dropped.
// Once set, tradeCut_ stays set until startTrade, so plugging the reader back in does not revive
// the old trade. With no open trade, a missing plug alone does not set it.
bool PcCardReaderiPosController::fromCutTrade(const char* report) {
    // The plug is out before the facade hears of it: what the trade's run
    // reports meanwhile is its end by the lost link (a time-out, most often),
    // not the card's. The facade's link callback follows and ends the trade.
    if (tradeOpen_ && !isHeadphonesPlugged())
        tradeCut_ = true;
    if (tradeCut_)
        zlog(LogArea::IPos) << "[iPosAdapter]" << report << "of a trade the reader left: dropped";
    return tradeCut_;
}

void PcCardReaderiPosController::onRequestWaitingUser() {
    if (fromCutTrade("waiting for the card"))
        return;
    // A wait for a card begins a new run, so a decline or batch data from the run before must not
    // affect it.
    isTransactionDeclined_ = false;
    pendingBatchData_.reset();
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "waiting for the card";
    if (const auto delegate = delegate_.lock())
        delegate->iPosWaitingUser();
}

void PcCardReaderiPosController::onMposIdResult(const ipos::TextDictionary& posId) {
    if (fromCutTrade("identity"))
        return;
    const auto id = posId.constFind(QStringLiteral("posId"));
    // An empty identity is none: the scene fails the reading for it, and a
    // trade started all the same would still deliver the card.
    if (id != posId.constEnd() && !id->isEmpty()) {
        mposId_ = *id;
        if (iPosReader_) {
            // The mode has to be set before doTrade: 1 when only a swipe is wanted, otherwise 2.
            // The swipe-only wish holds for one trade and is used up here.
            iPosReader_->setCardTradeMode(isOnlySwipeCard_ ? 1 : 2);
            isOnlySwipeCard_ = false;
            iPosReader_->doTrade();
        } else {
            isOnlySwipeCard_ = false;
        }
    } else {
        mposId_.clear();
    }
    // With no identity both copies are empty, and changeState then closes the trade because of the
    // empty mposId_.
    cardData_.cardReaderId = mposId_;
    changeState(iPosReaderState::Mpos_ID_RESULT);
}

void PcCardReaderiPosController::onRequestSetAmount() {
    if (!iPosReader_ || fromCutTrade("amount request"))
        return;
    // The comparison gives the type as a number: 1 when the configured capability is "02", 0 for
    // anything else.
    const qint64 type = PmPaymentConfigEntity::instance().txnTypeCapability == QLatin1String("02");
    iPosReader_->setAmount(QString::number(transaction_.amount), QString(), JPYCode, type);
}

// Sorts the outcome of the card reading. Result 1 carries swipe data, 2 goes on as a chip run, and
// 5 ends as Not_ICC. Other results go through stateForTradeResult, and one without a state there
// raises nothing, so the trade stays open.
void PcCardReaderiPosController::onDoTradeResultxxDecodeData(
    qint64 result, const ipos::TextDictionary& decodeData) {
    if (fromCutTrade("trade result"))
        return;
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "trade result" << result;
    switch (result) {
    case 1:
        decodeSwipeData(decodeData);
        return;
    case 2:
        // The chip run is started before the delegate hears Start_EMV, a state that leaves the
        // trade open.
        if (iPosReader_)
            iPosReader_->doEmvApp(0);
        changeState(iPosReaderState::Start_EMV);
        return;
    case 5:
        changeState(iPosReaderState::Not_ICC);
        return;
    default:
        if (const auto state = stateForTradeResult(result))
            changeState(*state);
    }
}

void PcCardReaderiPosController::decodeSwipeData(const ipos::TextDictionary& dict) {
    bool isNumber = false;
    // The length arrives as decimal text. If it is missing or not a number, the swipe ends as
    // Swipe_NOT_TRACK2 at the bottom.
    const qint64 track2Length =
        dict.value(QStringLiteral("track2Length")).toLongLong(&isNumber, 10);
    if (isNumber) {
        const auto reportSwipe = [&] {
            cardData_.cardReaderId = mposId_;
            cardData_.ksn = dict.value(QStringLiteral("trackksn"));
            zlog(LogArea::IPos) << "[iPosAdapter]"
                                << "swipe read";
            // Card data is an end of the trade that does not pass through changeState, so the
            // trade is closed here, again before the delegate is called.
            tradeOpen_ = false;
            if (const auto delegate = delegate_.lock())
                delegate->iPosSwipeRead(cardData_);
        };
        if (transaction_.paymentMethod == PaymentMethod::anaMileage()) {
            cardData_.encTrack1 = dict.value(QStringLiteral("encTrack1"));
            // The mileage payment accepts a card on track 1 alone. A track 2 length of 41 to 72
            // adds the other two tracks, joined with commas; with 40 or 73 only track 1 is sent,
            // and the fields of tracks 2 and 3 are emptied so that no earlier values remain.
            if (track2Length >= 41 && track2Length <= 72) {
                cardData_.encTrack2 = dict.value(QStringLiteral("encTrack2"));
                cardData_.encTrack3 = dict.value(QStringLiteral("encTrack3"));
                cardData_.encrypedData =
                    cardData_.encTrack1 + ',' + cardData_.encTrack2 + ',' + cardData_.encTrack3;
            } else {
                cardData_.encTrack2.clear();
                cardData_.encTrack3.clear();
                cardData_.encrypedData = cardData_.encTrack1;
            }
            reportSwipe();
            return;
        }
        const auto masked = dict.constFind(QStringLiteral("maskedPAN"));
        // Other payments need track 2 and a masked number of more than 6 characters. A length of
        // 37 with a 16-character mask is reported; a length of 0, or a mask of exactly 6, falls
        // through to Swipe_NOT_TRACK2.
        if (track2Length > 0 && masked != dict.constEnd()) {
            transaction_.card.topDigitNumber = *masked;
            if (masked->size() > 6) {
                cardData_.encrypedData = dict.value(QStringLiteral("encTrack2"));
                cardData_.maskedPAN = *masked;
                reportSwipe();
                return;
            }
        }
    }
    changeState(iPosReaderState::Swipe_NOT_TRACK2);
}

void PcCardReaderiPosController::onRequestSelectEmvApp(const QStringList& apps) {
    if (fromCutTrade("application choice"))
        return;
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "application choice of" << apps.size();
    if (const auto delegate = delegate_.lock())
        delegate->iPosRequestSelectEmvApp(apps);
}

void PcCardReaderiPosController::onRequestIsServerConnected() {
    // The reader waits for this answer inside its run. It is given at once, without asking the
    // delegate and whatever the state of the network; the real exchange with the host starts in
    // onRequestOnlineProcess.
    if (iPosReader_)
        iPosReader_->isServerConnected(true);
}

void PcCardReaderiPosController::onRequestFinalConfirm() {
    // Confirmed without asking the delegate.
    if (iPosReader_)
        iPosReader_->finalConfirm(true);
}

void PcCardReaderiPosController::onRequestPinEntry() {
    // The adapter has no PIN entry of its own to offer, so the request is answered by skipping it
    // and the delegate is not told.
    if (iPosReader_)
        iPosReader_->bypassPinEntry();
}

void PcCardReaderiPosController::onRequestTime() {
    if (!iPosReader_)
        return;
    // Gregorian digits whatever the user's calendar and locale.
    const QString now = QDateTime::currentDateTime().toString(
        QStringLiteral("yyyyMMddHHmmss"), QCalendar(QCalendar::System::Gregorian));
    iPosReader_->sendTime(now);
}

void PcCardReaderiPosController::onRequestOnlineProcess(const QString& tlv) {
    if (fromCutTrade("online request"))
        return;
    // The trade stays open here: the delegate takes the data to the host and brings the answer
    // back through sendOnlineProcessResult, after which the reader reports its result.
    cardData_.cardReaderId = mposId_;
    cardData_.setTlv(tlv);
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "online request";
    if (const auto delegate = delegate_.lock())
        delegate->iPosRequestOnlineProcess(cardData_);
}

void PcCardReaderiPosController::onRequestTransactionResult(TransactionResult result) {
    if (fromCutTrade("transaction result"))
        return;
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "transaction result" << qint64(result);
    // Batch data counts only once its own run has been approved: a decline
    // or a failure drops it, whatever order the reports came in.
    std::optional<QString> batch = std::exchange(pendingBatchData_, std::nullopt);
    if (result == TransactionResult::Approved) {
        if (batch) {
            cardData_.setTlv(*batch);
            // Batch data and reversal data reach the delegate through the same call, and this flag
            // is how it tells them apart.
            cardData_.reversal = false;
            zlog(LogArea::IPos) << "[iPosAdapter]"
                                << "batch data";
            tradeOpen_ = false;
            if (const auto delegate = delegate_.lock())
                delegate->iPosBatchData(cardData_);
        }
        return;
    }
    if (result == TransactionResult::Declined) {
        // The flag makes batch data that still follows the decline be ignored. If reversal data
        // has been delivered, it has already given the delegate its end, so Declined is not raised
        // on top of it.
        isTransactionDeclined_ = true;
        if (!returnReversalData_)
            changeState(iPosReaderState::Declined);
        return;
    }
    // Of the remaining results, only those with a state of their own reach the delegate.
    if (const auto state = stateForTransactionResult(result))
        changeState(*state);
}

void PcCardReaderiPosController::onRequestBatchData(const QString& tlv) {
    if (isTransactionDeclined_ || fromCutTrade("batch data"))
        return;
    // The data is held back until onRequestTransactionResult reports an approval. A second batch
    // before that replaces the first.
    pendingBatchData_ = tlv;
}

void PcCardReaderiPosController::onReturnReversalData(const QString& tlv) {
    if (fromCutTrade("reversal data"))
        return;
    // Unlike batch data, a reversal is delivered at once without waiting for a result. The flag
    // keeps a decline that follows from being raised as a second end.
    returnReversalData_ = true;
    cardData_.setTlv(tlv);
    cardData_.reversal = true;
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "reversal data";
    tradeOpen_ = false;
    if (const auto delegate = delegate_.lock())
        delegate->iPosBatchData(cardData_);
}

void PcCardReaderiPosController::onRequestDisplay(qint64 display) {
    if (fromCutTrade("display request"))
        return;
    if (const auto delegate = delegate_.lock())
        delegate->iPosRequestDisplay(display);
}

void PcCardReaderiPosController::onError(ErrorPrefix error) {
    if (fromCutTrade("error"))
        return;
    // An error with no matching state is only logged and leaves the trade open.
    if (const auto state = stateForError(error))
        changeState(*state, error);
    else
        zlog(LogArea::IPos) << "[iPosAdapter]"
                            << "error" << qint64(error) << "raises nothing";
}

void PcCardReaderiPosController::onRequestMposConnected() {
    setReaderStatusFlag(iPosConnectType::Connected);
}

void PcCardReaderiPosController::onRequestMposDisconnected() {
    // A lost link and a reader that was never found are handled alike; if no trade is open, just
    // the status flag changes.
    readerLeft();
}

void PcCardReaderiPosController::onRequestNoMposDetected() {
    readerLeft();
}

void PcCardReaderiPosController::readerLeft() {
    // This is read before the flag is set, because an observer of the flag may end the trade and
    // clear tradeOpen_ on the spot.
    const bool cut = tradeOpen_;
    // Observers hear of the link first: a scene that ends the trade on it
    // (with resetPos or stopTrade) has given the trade its end.
    setReaderStatusFlag(iPosConnectType::Disconnected);
    if (!cut)
        return;
    // The facade ends a cut trade without a word, or with whatever its
    // interrupted run still reports; neither is the trade's end.
    tradeCut_ = true;
    pendingBatchData_.reset();
    // If an observer has already ended the trade, tradeOpen_ is false and nothing more is sent. If
    // none did, the delegate gets Device_ERROR, so a cut trade has one end either way.
    if (tradeOpen_)
        changeState(iPosReaderState::Device_ERROR);
}

// --- reset, link state and device checks ---

void PcCardReaderiPosController::resetPos(Completion completion) {
    tradeOpen_ = false;
    // The scene that asked for a swipe-only trade gives the reader back with
    // its reset: the next trade, whoever starts it, reads the chip as well.
    isOnlySwipeCard_ = false;
    // A run is already under way, perhaps started by stopTrade, so the caller just joins it. Three
    // calls during one run give three completions at its end and a single reset of the reader.
    if (resetting_) {
        resetPosCompleteBlocks_.push_back(std::move(completion));
        return;
    }
    returnReversalData_ = false;
    pendingBatchData_.reset();
    cardData_.clear();
    // With nothing plugged in there is no reader to wait for, and the completion runs before this
    // call returns.
    if (!isHeadphonesPlugged()) {
        if (completion)
            completion();
        return;
    }
    // The completion is queued before the run starts, so endOfRun is sure to find it.
    resetPosCompleteBlocks_.push_back(std::move(completion));
    startReset();
}

// Shared by stopTrade, which waits for nothing, and resetPos, which leaves a completion in the
// list. The guard keeps it to one run at a time.
void PcCardReaderiPosController::startReset() {
    if (resetting_)
        return;
    resetting_ = true;
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "reader reset";
    std::weak_ptr<PcCardReaderiPosController> weak = weak_from_this();
    // The job touches only the facade pointer; resetting_ and the completion list are left to
    // endOfRun on the main thread, so they need no lock. That last step may come after the adapter
    // is gone, hence the weak pointer.
    resetQueue_->async([this, weak] {
        resetPosOnThread();
        mainAsync([weak] {
            if (const auto self = weak.lock())
                self->endOfRun();
        });
    });
}

void PcCardReaderiPosController::resetPosOnThread() {
    if (iPosReader_)
        iPosReader_->resetPosStatus();
}

void PcCardReaderiPosController::endOfRun() {
    // The flag is cleared and the list swapped out before any completion runs. A completion that
    // calls resetPos again then starts a new run and adds to a fresh list, not to the one being
    // walked here.
    resetting_ = false;
    zlog(LogArea::IPos) << "[iPosAdapter]"
                        << "reader reset done";
    std::vector<Completion> completions = std::exchange(resetPosCompleteBlocks_, {});
    for (const Completion& completion : completions)
        if (completion)
            completion();
}

bool PcCardReaderiPosController::isPosExist() const {
    return iPosReader_ && iPosReader_->isPosExistFlag();
}

bool PcCardReaderiPosController::isIdle() const {
    return iPosReader_ && iPosReader_->isIdle();
}

// Calls one of the two completions according to the permission; an empty one is skipped. When the
// status is already settled the call happens before this method returns, otherwise later on the
// main thread, so callers must cope with both.
void PcCardReaderiPosController::requestMicrophonePermission(Completion granted,
                                                             Completion denied) {
    using Status = MicrophonePermission::Status;
    switch (permission_.authorizationStatus()) {
    case Status::NotDetermined:
    case Status::Denied:
        // A denied permission is asked for again just like an undecided one, and the answer to
        // that request decides.
        permission_.requestRecordPermission(
            [granted = std::move(granted), denied = std::move(denied)](bool ok) {
                mainAsync([ok, granted, denied] {
                    const Completion& action = ok ? granted : denied;
                    if (action)
                        action();
                });
            });
        return;
    case Status::Authorized:
        if (granted)
            granted();
        return;
    case Status::Restricted:
        if (denied)
            denied();
        return;
    }
}

bool PcCardReaderiPosController::isHeadphonesPlugged() const {
    // The reader sits in the headphone socket, so the headphones port in the output route stands
    // for its plug. Other headphones look the same here; whether a reader answers is what
    // isPosExist tells.
    return route_.outputPortTypes().contains(AudioRoute::PortHeadphones);
}

void PcCardReaderiPosController::setSystemVolume(float level) {
    OutputVolume::setLevel(level);
}

iPosConnectType PcCardReaderiPosController::readerStatusFlag() const {
    // The link state is kept as text in the shared observable, not in a member. Text that matches
    // no known state reads as Disconnected.
    return iPosConnectTypeFromRawValue(readerStatusString_.get())
        .value_or(iPosConnectType::Disconnected);
}

void PcCardReaderiPosController::setReaderStatusFlag(iPosConnectType type) {
    readerStatusString_.set(rawValue(type));
}

} // namespace zorv
