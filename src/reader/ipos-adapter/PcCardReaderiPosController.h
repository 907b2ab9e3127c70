#pragma once

#include "platform/foundation/Observable.h"
#include "reader/ipos-adapter/PcCardReaderiPosBridge.h"
#include "reader/ipos-adapter/iPosReaderDelegate.h"
#include "reader/ipos-adapter/iPosReaderState.h"
#include "reader/ipos/PcIposCardInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class AudioRoute;
class MicrophonePermission;
class PmTransactionEntity;
class SerialQueue;
namespace ipos {
class MPOSService;
}

// The payment library's one object for the iPos reader on the audio jack: it
// runs one card trade at a time through the reader facade, fills the card data
// and reports to one delegate, which it holds weakly. Everything here runs on
// the main thread except the reader reset, which runs on the adapter's own
// reset queue.
class PcCardReaderiPosController : public PcCardReaderiPosBridge,
                                   public std::enable_shared_from_this<PcCardReaderiPosController> {
public:
    using Completion = std::function<void()>;

    // The process-wide adapter over the shared facade and audio route; the
    // screens' reader entries lead to it from its first access on.
    static PcCardReaderiPosController& instance();

    // An adapter over `facade` (none: a reader library that is not there),
    // set up as the facade's listener on the main queue over the audio jack.
    // `readerStatusString` is the observable that carries the link state.
    static std::shared_ptr<PcCardReaderiPosController>
    create(ipos::MPOSService* facade, AudioRoute& route, MicrophonePermission& permission,
           Observable<QString>& readerStatusString);
    ~PcCardReaderiPosController() override;
    PcCardReaderiPosController(const PcCardReaderiPosController&) = delete;
    PcCardReaderiPosController& operator=(const PcCardReaderiPosController&) = delete;

    // Points the screens' reader entries at this adapter.
    void installScreenServices();

    // --- operations of the scenes ---
    void setDelegate(std::weak_ptr<iPosReaderDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<iPosReaderDelegate> delegate() const { return delegate_.lock(); }
    const ipos::PcIposCardInfo& cardData() const { return cardData_; }
    // The gateway's word on the cardholder's signature, for the advice.
    void setNeedSignature(bool need) { cardData_.needSignature = need; }
    // The next trade reads the stripe only, unless a reset or a stop of the
    // trade comes first: a setting a scene made never reaches another's trade.
    void useOnlySwipeCard() { isOnlySwipeCard_ = true; }
    bool isOnlySwipeCard() const { return isOnlySwipeCard_; }
    void startTrade();
    // Ends the trade at once for the caller: the delegate is removed, the
    // card data emptied and a swipe-only setting dropped; the reader leaves
    // its trade on the reset queue.
    void stopTrade();
    void sendOnlineProcessResult(const QString& tlv);
    void selectEmvApp(qint64 index);
    void cancelSelectEmvApp();

    // --- reset, link state and device checks ---
    // The completion runs on the main thread once the reader is idle; calls
    // while a reset runs join it.
    void resetPos(Completion completion);
    bool isPosExist() const;
    bool isIdle() const;
    void requestMicrophonePermission(Completion granted, Completion denied);
    bool isHeadphonesPlugged() const;
    void setSystemVolume(float level);
    iPosConnectType readerStatusFlag() const;
    void setReaderStatusFlag(iPosConnectType type);
    const Observable<QString>& readerStatusString() const { return readerStatusString_; }
    bool isResetting() const { return resetting_; }

    const QString JPYCode = QStringLiteral("392");

    // --- the facade's listener ---
    void onRequestWaitingUser() override;
    void onMposIdResult(const ipos::TextDictionary& posId) override;
    void onDoTradeResultxxDecodeData(qint64 result,
                                     const ipos::TextDictionary& decodeData) override;
    void onRequestSetAmount() override;
    void onRequestSelectEmvApp(const QStringList& apps) override;
    void onRequestIsServerConnected() override;
    void onRequestFinalConfirm() override;
    void onRequestPinEntry() override;
    void onRequestTime() override;
    void onRequestOnlineProcess(const QString& tlv) override;
    void onRequestTransactionResult(TransactionResult result) override;
    void onRequestBatchData(const QString& tlv) override;
    void onReturnReversalData(const QString& tlv) override;
    void onRequestDisplay(qint64 display) override;
    void onError(ErrorPrefix error) override;
    void onRequestMposConnected() override;
    void onRequestMposDisconnected() override;
    void onRequestNoMposDetected() override;

private:
    PcCardReaderiPosController(ipos::MPOSService* facade, AudioRoute& route,
                               MicrophonePermission& permission,
                               Observable<QString>& readerStatusString);
    void setUp();
    void decodeSwipeData(const ipos::TextDictionary& dict);
    void changeState(iPosReaderState state, std::optional<ErrorPrefix> error = {});
    // The reader went away: a trade still open for the delegate ends in one
    // report, unless the delegate ended it on hearing of the link.
    void readerLeft();
    // True (and logged) when a report belongs to a trade cut by the reader's
    // leaving: the delegate hears of that trade's end from readerLeft only.
    bool fromCutTrade(const char* report);
    // Starts the reader reset on the reset queue unless one is running.
    void startReset();
    void resetPosOnThread();
    void endOfRun();

    PmTransactionEntity& transaction_;
    QString mposId_;
    ipos::PcIposCardInfo cardData_;
    bool returnReversalData_ = false;
    bool isTransactionDeclined_ = false;
    bool isOnlySwipeCard_ = false;
    // A trade has started and the delegate has not heard its end.
    bool tradeOpen_ = false;
    // The reader left during the trade: the rest of its reports are dropped.
    bool tradeCut_ = false;
    // Batch data waits for the transaction result of its run.
    std::optional<QString> pendingBatchData_;
    std::weak_ptr<iPosReaderDelegate> delegate_;
    ipos::MPOSService* iPosReader_;
    AudioRoute& route_;
    MicrophonePermission& permission_;
    Observable<QString>& readerStatusString_;
    std::vector<Completion> resetPosCompleteBlocks_;
    bool resetting_ = false;
    // Last: joined first, so no reset outlives the fields it reads.
    std::unique_ptr<SerialQueue> resetQueue_;
};

} // namespace zorv
