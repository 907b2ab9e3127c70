/*
 * Judges replies from the card reader and turns them, along with other events of an operation,
 * into listener callbacks. checkCmdId looks a reply's command identifier up in a table, raises the
 * callbacks of the matching rule and keeps the verdict in the trade flag, which the disconnect
 * report reads later to decide on a teardown. The report methods wrap their arguments in a lambda
 * and pass it with a kind number to doDeldgateCallBack, which posts it to a queue. The listener
 * therefore runs from that queue and not inside the reporting call, while the service's own flags
 * change at once.
 */
#include "reader/ipos/MPOSService.h"

#include "platform/foundation/Log.h"
#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
// Entry names of the callback kinds, by kind.
constexpr const char* CallbackEntries[] = {
    "onNoPosDetected",
    "onError",
    "onTransactionResult",
    "onRequestTransactionLog",
    "onWaitingUser",
    "onRequestTime",
    "onRequestDisplay",
    "onPosInfoResult",
    "onPosIdResult",
    "onDoTradeResult",
    "onRequestSetAmount",
    "onBatchData",
    "onRequestSelectEmvApp",
    "onRequestFinalConfirm",
    "onRequestIsServerConnected",
    "onRequestOnlineProcess",
    "onRequestPosConnected",
    "onRequestPosDisconnected",
    "onRequestUpdateWorkKeyResult",
    "onRequestGetCardNoResult",
    "onRequestSignatureResult",
    "onReversalData",
    "onGetPinResult",
    "onPowerOnIccResult",
    "onPowerOffIccResult",
    "onSendApduResult",
    "onSetSleepTimeResult",
    "onCalMac",
    "onSaveCustomConfig",
    "onPinEntry",
    "onSetMasterKey",
    "onCheckRouteChanged",
    "onBatchSendAPDU",
    "onIccCashBack",
    "onLcdShow",
    "onUpdatePos",
    "onDownloadRsaPuk",
    "onPinKeyTDES",
    "onGetPosComm",
    "onUpdateMasterKey",
    "onEmvICCException",
};

using L = MPOSServiceListener;

// What a reply's command identifier means: the callbacks it raises and
// whether the check accepts it. Identifiers are tested in this order.
struct ReplyRule {
    quint8 id;
    // Becomes both the return value of checkCmdId and the new trade flag, so it decides whether a
    // caller goes on to read the reply.
    bool accepted;
    // A plain function pointer, so the lambdas in the table cannot capture: they work on the
    // service and the reply passed in.
    void (*report)(MPOSService&, const CommandUplink&);
};

// The first match wins, so a second entry for the same identifier would have no effect. An
// identifier without an entry is refused and reported as Unknown.
const ReplyRule ReplyRules[] = {
    {0x24, true,
     [](MPOSService&, const CommandUplink&) {
     }},
    {0x41, true,
     [](MPOSService& s, const CommandUplink& r) {
         // The length is tested first so that byte 0 of an empty reply is not read. No data gives
         // 7, a first byte of 0 gives 7 and a first byte of 1 gives 9.
         s.onRequestDisplay(r.length() < 1 ? 7 : (r.getByte(0) != 0 ? 9 : 7));
     }},
    {0x42, true,
     [](MPOSService& s, const CommandUplink&) {
         s.onRequestDisplay(8);
     }},
    {0x43, true,
     [](MPOSService&, const CommandUplink&) {
     }},
    {0x26, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onRequestTransactionResult(TransactionResult::DeviceError);
     }},
    {0x25, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onError(ErrorPrefix::CmdTimeout);
     }},
    {0x28, false,
     [](MPOSService& s, const CommandUplink&) {
         // Posted before the result, so the display change is queued ahead of the callback that
         // ends the transaction.
         s.onRequestDisplay(5);
         s.onRequestTransactionResult(TransactionResult::Cancelled);
     }},
    {0x29, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onError(ErrorPrefix::Mac);
     }},
    {0x34, false,
     [](MPOSService& s, const CommandUplink& r) {
         // The reply's data is posted as hex ahead of the result, so it is queued before the
         // listener learns of the decline.
         s.onEmvICCExceptionData(UtilPrefix::byteArray2Hex(r.data()));
         s.onRequestTransactionResult(TransactionResult::Declined);
     }},
    {0x33, false,
     [](MPOSService& s, const CommandUplink& r) {
         // Unlike 0x34, this reply also changes the display, and does so before the data and the
         // result are posted.
         s.onRequestDisplay(5);
         s.onEmvICCExceptionData(UtilPrefix::byteArray2Hex(r.data()));
         s.onRequestTransactionResult(TransactionResult::Terminated);
     }},
    {0x48, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onRequestTransactionResult(TransactionResult::Unknown48);
     }},
    {0x35, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onError(ErrorPrefix::CmdNotAvailable);
     }},
    {0x00, false,
     [](MPOSService& s, const CommandUplink&) {
         // Zero has its own entry and so gives the same error as 0x35; without it the reply would
         // end as Unknown.
         s.onError(ErrorPrefix::CmdNotAvailable);
     }},
    {0x20, true,
     [](MPOSService& s, const CommandUplink&) {
         // Raises an error and still passes the check, so a caller carries on with this reply
         // after the listener was told.
         s.onError(ErrorPrefix::ExitReply);
     }},
    {0x31, false,
     [](MPOSService& s, const CommandUplink&) {
         zlog(LogArea::IPos) << "checkCmdId: CMDID_ICC_POWER_ON_ERROR";
         // Codes 5 and 6 travel with an empty dictionary, so a listener has only the number to go
         // by.
         s.onDoTradeResult(5, {});
     }},
    {0x39, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onError(ErrorPrefix::WriteData);
     }},
    {0x37, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onError(ErrorPrefix::EmvAppConfig);
     }},
    {0x38, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onError(ErrorPrefix::EmvCapkConfig);
     }},
    {0x40, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onDoTradeResult(6, {});
     }},
    {0x44, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onRequestTransactionResult(TransactionResult::CardBlockedOrNoEmvApps);
     }},
    {0x45, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onRequestTransactionResult(TransactionResult::SelectAppFail);
     }},
    {0x46, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onRequestTransactionResult(TransactionResult::CapkFail);
     }},
    {0x47, false,
     [](MPOSService& s, const CommandUplink&) {
         s.onRequestTransactionResult(TransactionResult::Fallback);
     }},
};
} // namespace

// Decides whether a reply may be used and reports the reason when it may not. Callers need not
// raise an error of their own after a false result. An empty reply counts as a time-out and is
// refused.
bool MPOSService::checkCmdId(const Reply& reply) {
    bool accepted = false;
    if (!reply) {
        // With a reset state of 1 the missing reply is passed over without log or error. Otherwise
        // the time-out reaches the listener only while the reader is marked present, so a reported
        // disconnect is not followed by a second error.
        if (rstState() != 1) {
            zlog(LogArea::IPos) << "uc = nil timeout";
            if (isPosExistFlag())
                onError(ErrorPrefix::Timeout);
        }
    } else {
        const quint8 id = reply->commandID();
        const auto rule = std::find_if(std::begin(ReplyRules), std::end(ReplyRules),
                                       [id](const ReplyRule& r) { return r.id == id; });
        if (rule != std::end(ReplyRules)) {
            rule->report(*this, *reply);
            accepted = rule->accepted;
        } else {
            // The two named identifiers differ from other unknown ones in the log text alone; the
            // listener gets the same error for them.
            if (id == 0x30)
                zlog(LogArea::IPos) << "CMDID_ICC_INIT_ERROR";
            else if (id == 0x32)
                zlog(LogArea::IPos) << "CMDID_ICC_TRADE_ERROR";
            else
                zlog(LogArea::IPos) << QStringLiteral("uc command id = %1").arg(id);
            onError(ErrorPrefix::Unknown);
        }
    }
    // Written on each path, so a refused or missing reply also clears what an earlier accepted one
    // set. onRequestMposDisconnected tears the connection down only while this flag is set.
    setIsTradeFlag(accepted);
    return accepted;
}

// Posts a callback to the chosen queue, or to the main queue when none is set. The call is dropped
// without notice if there is no listener now, if the kind is out of range, or if the service or
// its listener is gone by the time the entry runs.
void MPOSService::doDeldgateCallBack(qint64 kind, Callback call) {
    // Spares the posting when nobody listens. It does not replace the test inside the entry, since
    // the listener can change before that runs.
    if (!listener_.get())
        return;
    // The exchange returns the old value, so one caller alone sees false and writes the line, even
    // when several threads report at once.
    if (!cbQueueChosen_.exchange(true))
        zlog(LogArea::IPos) << "[MPOSService] callbacks go to the main queue";
    // The table has 41 entries, so kinds 0 to 40 pass. Removing a name would lower the bound and
    // silently drop kind 40, the exception data.
    if (kind < 0 || kind >= qint64(std::size(CallbackEntries)))
        return;
    // The entry holds a weak reference to a shared cell with the service's address. A queued
    // callback thus does not prolong the service's life, and does nothing once the cell is gone.
    std::weak_ptr<MPOSService*> alive = alive_;
    auto entry = [alive, call = std::move(call)] {
        const std::shared_ptr<MPOSService*> self = alive.lock();
        if (!self)
            return;
        // The listener as it is now: one set in between gets the callback.
        if (const std::shared_ptr<MPOSServiceListener> listener = (*self)->CallBackDelegate())
            call(**self, *listener);
    };
    // The entry is moved in either branch, as it owns the captured arguments and is needed once.
    if (SerialQueue* queue = cb_queue())
        queue->async(std::move(entry));
    else
        mainAsync(std::move(entry));
}

// The flag is cleared before posting, so a time-out that follows at once is already kept from the
// listener.
void MPOSService::onRequestNoMposDetected() {
    setIsPosExistFlag(false);
    doDeldgateCallBack(0, [](MPOSService&, L& l) { l.onRequestNoMposDetected(); });
}
void MPOSService::onError(ErrorPrefix error) {
    doDeldgateCallBack(1, [error](MPOSService&, L& l) { l.onError(error); });
}
void MPOSService::onRequestTransactionResult(TransactionResult result) {
    doDeldgateCallBack(2, [result](MPOSService&, L& l) { l.onRequestTransactionResult(result); });
}
void MPOSService::onRequestTransactionLog(const QString& log) {
    doDeldgateCallBack(3, [log](MPOSService&, L& l) { l.onRequestTransactionLog(log); });
}
void MPOSService::onRequestWaitingUser() {
    doDeldgateCallBack(4, [](MPOSService&, L& l) { l.onRequestWaitingUser(); });
}
void MPOSService::onRequestTime() {
    doDeldgateCallBack(5, [](MPOSService&, L& l) { l.onRequestTime(); });
}
void MPOSService::onRequestDisplay(qint64 display) {
    doDeldgateCallBack(6, [display](MPOSService&, L& l) { l.onRequestDisplay(display); });
}
// The dictionary is captured by value, here and in the like methods below: the callback runs
// later, when the caller's reference may no longer be valid.
void MPOSService::onMposInfoResult(const TextDictionary& dict) {
    doDeldgateCallBack(7, [dict](MPOSService&, L& l) { l.onMposInfoResult(dict); });
}
void MPOSService::onMposIdResult(const TextDictionary& dict) {
    doDeldgateCallBack(8, [dict](MPOSService&, L& l) { l.onMposIdResult(dict); });
}
void MPOSService::onDoTradeResult(qint64 result, const TextDictionary& decodeData) {
    doDeldgateCallBack(
        9, [result, decodeData](MPOSService&, L& l) { l.onDoTradeResult(result, decodeData); });
}
void MPOSService::onRequestSetAmount() {
    doDeldgateCallBack(10, [](MPOSService&, L& l) { l.onRequestSetAmount(); });
}
void MPOSService::onRequestBatchData(const QString& tlv) {
    doDeldgateCallBack(11, [tlv](MPOSService&, L& l) { l.onRequestBatchData(tlv); });
}
void MPOSService::onRequestSelectEmvApp(const QStringList& apps) {
    doDeldgateCallBack(12, [apps](MPOSService&, L& l) { l.onRequestSelectEmvApp(apps); });
}
void MPOSService::onRequestFinalConfirm() {
    doDeldgateCallBack(13, [](MPOSService&, L& l) { l.onRequestFinalConfirm(); });
}
void MPOSService::onRequestIsServerConnected() {
    doDeldgateCallBack(14, [](MPOSService&, L& l) { l.onRequestIsServerConnected(); });
}
void MPOSService::onRequestOnlineProcess(const QString& tlv) {
    doDeldgateCallBack(15, [tlv](MPOSService&, L& l) { l.onRequestOnlineProcess(tlv); });
}
// Marks the reader present before the listener hears of it, and even when there is no listener.
// From here on a missing reply counts as an error worth reporting.
void MPOSService::onRequestMposConnected() {
    setIsPosExistFlag(true);
    doDeldgateCallBack(16, [](MPOSService&, L& l) { l.onRequestMposConnected(); });
}
void MPOSService::onRequestMposDisconnected() {
    // The reader is gone before the teardown ends a waiting exchange, so the
    // operation is answered by this report alone and not by a time-out too.
    setIsPosExistFlag(false);
    // The trade flag is set after an accepted reply, so the connection is torn down here only if
    // an operation had got that far.
    if (isTradeFlag()) {
        disConnect();
        setIsTradeFlag(false);
    }
    doDeldgateCallBack(17, [](MPOSService&, L& l) { l.onRequestMposDisconnected(); });
}
void MPOSService::onRequestUpdateWorkKeyResult(qint64 result) {
    doDeldgateCallBack(18,
                       [result](MPOSService&, L& l) { l.onRequestUpdateWorkKeyResult(result); });
}
void MPOSService::onGetCardNoResult(const QString& cardNo) {
    doDeldgateCallBack(19, [cardNo](MPOSService&, L& l) { l.onRequestGetCardNoResult(cardNo); });
}
void MPOSService::onRequestSignatureResult(const QByteArray& data) {
    doDeldgateCallBack(20, [data](MPOSService&, L& l) { l.onRequestSignatureResult(data); });
}
void MPOSService::onReturnReversalData(const QString& tlv) {
    doDeldgateCallBack(21, [tlv](MPOSService&, L& l) { l.onReturnReversalData(tlv); });
}
void MPOSService::onReturnGetPinResult(const TextDictionary& result) {
    doDeldgateCallBack(22, [result](MPOSService&, L& l) { l.onReturnGetPinResult(result); });
}
// The [=] copies the parameters the body uses. Touching a member of the service in such a body
// would capture the raw this pointer and bypass the liveness test; the service reference passed to
// the lambda is there for that.
void MPOSService::onReturnPowerOnIccResult(bool ok, const QString& ksn, const QString& atr,
                                           qint64 atrLen) {
    doDeldgateCallBack(
        23, [=](MPOSService&, L& l) { l.onReturnPowerOnIccResult(ok, ksn, atr, atrLen); });
}
void MPOSService::onReturnPowerOffIccResult(bool ok) {
    doDeldgateCallBack(24, [ok](MPOSService&, L& l) { l.onReturnPowerOffIccResult(ok); });
}
void MPOSService::onReturnApduResult(bool ok, const QString& apdu, qint64 apduLen) {
    doDeldgateCallBack(25, [=](MPOSService&, L& l) { l.onReturnApduResult(ok, apdu, apduLen); });
}
void MPOSService::onReturnSetSleepTimeResult(bool ok) {
    doDeldgateCallBack(26, [ok](MPOSService&, L& l) { l.onReturnSetSleepTimeResult(ok); });
}
void MPOSService::onRequestCalculateMac(const QString& mac) {
    doDeldgateCallBack(27, [mac](MPOSService&, L& l) { l.onRequestCalculateMac(mac); });
}
void MPOSService::onReturnCustomConfigResult(bool ok, const QString& config) {
    doDeldgateCallBack(
        28, [ok, config](MPOSService&, L& l) { l.onReturnCustomConfigResult(ok, config); });
}
void MPOSService::onRequestPinEntry() {
    doDeldgateCallBack(29, [](MPOSService&, L& l) { l.onRequestPinEntry(); });
}
void MPOSService::onReturnSetMasterKeyResult(bool ok) {
    doDeldgateCallBack(30, [ok](MPOSService&, L& l) { l.onReturnSetMasterKeyResult(ok); });
}
// The kind jumps from 30 to 32 here. Kinds are positions in CallbackEntries, where 31 is taken by
// onCheckRouteChanged, so the numbers must not be closed up.
void MPOSService::onReturnBatchSendAPDUResult(const TextDictionary& result) {
    doDeldgateCallBack(32, [result](MPOSService&, L& l) { l.onReturnBatchSendAPDUResult(result); });
}
void MPOSService::onReturniccCashBack(const TextDictionary& result) {
    doDeldgateCallBack(33, [result](MPOSService&, L& l) { l.onReturniccCashBack(result); });
}
void MPOSService::onLcdShowCustomDisplay(bool ok) {
    doDeldgateCallBack(34, [ok](MPOSService&, L& l) { l.onLcdShowCustomDisplay(ok); });
}
void MPOSService::onUpdatePosFirmwareResult(qint64 result) {
    doDeldgateCallBack(35, [result](MPOSService&, L& l) { l.onUpdatePosFirmwareResult(result); });
}
void MPOSService::onDownloadRsaPublicKeyResult(const TextDictionary& result) {
    doDeldgateCallBack(36,
                       [result](MPOSService&, L& l) { l.onDownloadRsaPublicKeyResult(result); });
}
void MPOSService::onPinKeyTDESResult(const QString& encPin) {
    doDeldgateCallBack(37, [encPin](MPOSService&, L& l) { l.onPinKeyTDESResult(encPin); });
}
void MPOSService::onGetPosComm(qint64 mode, const QString& amount, const QString& posId) {
    doDeldgateCallBack(38, [=](MPOSService&, L& l) { l.onGetPosComm(mode, amount, posId); });
}
void MPOSService::onUpdateMasterKeyResult(bool ok, const TextDictionary& dict) {
    doDeldgateCallBack(39, [ok, dict](MPOSService&, L& l) { l.onUpdateMasterKeyResult(ok, dict); });
}
// Uses the last kind of the table. checkCmdId raises it for 0x33 and 0x34 with the reply's bytes
// as hex.
void MPOSService::onEmvICCExceptionData(const QString& tlv) {
    doDeldgateCallBack(40, [tlv](MPOSService&, L& l) { l.onEmvICCExceptionData(tlv); });
}

} // namespace zorv::ipos
