/*
 * Admits reader operations on the caller's thread and runs them one after another on a serial
 * queue. Admission waits out a teardown, deals with a busy reader and raises the trade flag; the
 * request number then selects a row of the business table. The run opens the link if its row says
 * so, calls the body and, for most rows, tears down. Teardown clears the operands, lowers the
 * trade flag and wakes waiting runs, so a path that raises the flag must end in a teardown or a
 * failed connect before the next operation can start.
 */
#include "reader/ipos/MPOSService.h"

#include "reader/ipos-ble/VPosBluetooth.h"
#include "reader/ipos-ble/VPosBluetooth2Mode.h"
#include "reader/ipos-ble/VPosBluetoothNew.h"

#include "reader/ipos-device/VPosAudio.h"

#include "platform/audio/AudioRoute.h"
#include "platform/foundation/Log.h"
#include "reader/ipos-device/Packet.h"
#include "reader/ipos-device/UtilPrefix.h"

#include <map>

namespace zorv::ipos {

// One job the operation queue can run.
struct MPOSService::BusinessKind {
    const char* entry;
    void (MPOSService::*body)();
    // Opens the link first; a link that does not open ends the run at once.
    bool opensLink;
    // Tears the link down after the body.
    bool teardownAfter;
};

// Business kinds by number.
const MPOSService::BusinessKind MPOSService::Businesses[] = {
    // The trades tear down themselves: a chip card keeps the link for the EMV run.
    {"doMyBusinessTrade", &MPOSService::doTrade__, true, false},
    {"doMyBusinessTradeQF", &MPOSService::doTrade_QF__, true, false},
    {"doMyBusinessEmvApp", &MPOSService::doEmvTrade__, true, false},
    {"doMyBusinessGetPosId", &MPOSService::doGetPosId, true, true},
    {"doMyBusinessGetPosInfo", &MPOSService::doGetPosInfo, true, true},
    {"doMyBusinessUpdateFirmware", &MPOSService::doUpdateFirmWareInfo, true, true},
    {"doMyBusinessSignature", &MPOSService::doMyBusinessSignature, true, true},
    {"doMyBusinessGetCardNo", &MPOSService::doGetCardNoResultInfo, true, true},
    {"doMyBusinessLcdShowCustomDisplay", &MPOSService::doLcdShowCustomDisplay, true, true},
    {"doMyBusinessExitTrade", &MPOSService::doMyBusinessExitTrade, false, false},
    {"doGetPin", &MPOSService::doMyBusinessGetPin, true, true},
    {"doConnectedBT", &MPOSService::doMyBusinessConnectedBT, false, false},
    {"doPowerOnIcc", &MPOSService::doPowerOnIcc, true, true},
    {"doPowerOffIcc", &MPOSService::doPowerOffIcc, true, true},
    {"doSendApdu", &MPOSService::doSendApdu, true, true},
    {"doSetSleepTime", &MPOSService::doSetSleepTime, true, true},
    {"doUpdateFirmware_tmk_zz", &MPOSService::doUpdateFirmwareTmkZz, true, true},
    {"doCalculateMac", &MPOSService::doCalculateMac, true, true},
    {"doUpdateEmvConfig", &MPOSService::doUpdateEmvConfig, true, true},
    {"doReadEmvAppConfig", &MPOSService::doReadEmvAppConfig, true, true},
    {"doReadEmvCapkConfig", &MPOSService::doReadEmvCapkConfig, true, true},
    {"doGetIccEmvData", &MPOSService::doGetIccEmvData, true, true},
    {"doSetMasterKey", &MPOSService::doSetMasterKey, true, true},
    {"doVIPOSBatchSendAPDU", &MPOSService::doVIPOSBatchSendAPDU, true, true},
    {"doSaveUserData", &MPOSService::doSaveUserData, true, true},
    {"doReadUserData", &MPOSService::doReadUserData, true, true},
    {"doUpgradeCpu", &MPOSService::doMyBusinessUpgradeCpu, true, false},
    {"doDownloadRSAPuk", &MPOSService::doDownloadRSAPuk, true, true},
    {"doPinKey_TDES", &MPOSService::doPinKeyTDES, true, true},
    {"doSetMasterKeyRandom", &MPOSService::doSetMasterKeyRandom, true, true},
    {"doSetMasterKeyZorv", &MPOSService::doSetMasterKeyZorv, true, true},
    {"doUpdateFirmwareTskZZ", &MPOSService::doUpdateFirmwareTskZZ, true, true},
};

namespace {
// The business kind each request kind of onDoTrade queues.
constexpr qint64 RequestToBusiness[] = {0,  3,  4,  1,  5,  6,  7,  8,  10, 12, 13, 14, 15, 16, 17,
                                        18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 29};

// Built on first use, so a transport that registers during static initialization already finds it.
std::mutex& transportsMutex() {
    static std::mutex m;
    return m;
}
template <typename T> Vpos* instanceOf() {
    return &T::getInstance();
}

// Holds getters rather than transports, so a transport is not touched until its pos type is
// chosen. Callers hold transportsMutex while they use the map.
std::map<qint64, std::function<Vpos*()>>& transports() {
    // The audio jack and the three radios, by pos type.
    static std::map<qint64, std::function<Vpos*()>> t = {
        {0, &instanceOf<VPosAudio>},
        {1, &instanceOf<VPosBluetooth>},
        {2, &instanceOf<VPosBluetoothNew>},
        {3, &instanceOf<VPosBluetooth2Mode>},
    };
    return t;
}
} // namespace

MPOSService& MPOSService::sharedInstance() {
    static MPOSService* instance = new MPOSService(); // lives for the process
    return *instance;
}

MPOSService::MPOSService(const IPosTiming& timing, AudioRoute* route)
    : timing_(timing), route_(route ? route : &AudioRoute::shared()),
      alive_(std::make_shared<MPOSService*>(this)),
      self_queue(std::make_unique<SerialQueue>("zorv.ipos.MPOSService")) {}

MPOSService::~MPOSService() {
    // The order matters: the flag makes queued runs return at once, closing the transport ends a
    // wait in progress, and only then is the queue destroyed, while the fields its runs read still
    // exist.
    stopping_.store(true);
    if (isOpenAudio())
        route_->removeListener(routeListener_);
    // Ends a run waiting on the reader; runs still queued are skipped.
    if (Vpos* p = pos())
        p->close();
    self_queue.reset();
    // The transport is a process-wide instance that another facade may have taken over since; its
    // pointer is cleared only if it still leads here.
    if (Vpos* p = pos(); p && p->esc() == this)
        p->setEsc(nullptr);
    // Result blocks already posted hold a weak pointer to this and do nothing once it has expired.
    alive_.reset();
}

void MPOSService::registerTransport(qint64 posType, std::function<Vpos*()> getInstance) {
    std::lock_guard guard(transportsMutex());
    transports()[posType] = std::move(getInstance);
}

void MPOSService::setPosType(qint64 posType) {
    std::function<Vpos*()> getInstance;
    if (posType >= 0 && posType <= 3) {
        // The lock covers only the lookup and the copy; the getter runs after it is released, so
        // it may itself register a transport.
        std::lock_guard guard(transportsMutex());
        auto it = transports().find(posType);
        if (it != transports().end())
            getInstance = it->second;
    }
    if (getInstance)
        pos_.store(getInstance());
    // An unknown pos type keeps the present transport, which is then given this facade's timing
    // and pointer again.
    if (Vpos* p = pos()) {
        p->setTiming(timing_);
        p->setEsc(this);
    }
}

bool MPOSService::setTiming(const IPosTiming& timing) {
    if (!isIdle())
        return false;
    timing_ = timing;
    if (Vpos* p = pos())
        p->setTiming(timing_);
    return true;
}

void MPOSService::setDelegate(std::shared_ptr<MPOSServiceListener> listener) {
    if (listener_.get() != listener)
        listener_.set(std::move(listener));
}

void MPOSService::setQueue(SerialQueue* queue) {
    if (cbQueue_.load() != queue)
        cbQueue_.store(queue);
    if (queue)
        cbQueueChosen_.store(true);
}

bool MPOSService::mposStatus() const {
    Vpos* p = pos();
    return p && p->isConnected();
}

qint64 MPOSService::getUpdateProgress() const {
    Vpos* p = pos();
    return p ? p->getUpgraderProgress() : -1;
}

void MPOSService::open() {
    if (Vpos* p = pos())
        p->open();
}

void MPOSService::write(const QByteArray& bytes) {
    if (Vpos* p = pos())
        p->write(bytes);
}

void MPOSService::close() {
    if (Vpos* p = pos())
        p->close();
}

void MPOSService::setDesKey(const QString& hexKey) {
    const std::optional<QByteArray> key = UtilPrefix::hexToBytesStrict(hexKey);
    // That is 16 or 32 hex digits. A refused key leaves the one set earlier in force.
    if (!key || (key->size() != 8 && key->size() != 16)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    Packet::setDesKey(*key);
    // Raised after the key is stored, so a trade that sees the flag also finds the key.
    desKeySet_.store(true);
}

void MPOSService::setIsTradeFlag(bool v) {
    {
        // The value is atomic, yet it is stored under the mutex: otherwise a waiter could test the
        // old value, miss the notification and sleep on to its limit. The two setters below do the
        // same.
        std::lock_guard guard(stateMutex_);
        isTradeFlag_.store(v);
    }
    stateCv_.notify_all();
}

void MPOSService::setTerminalTimeFlag(bool v) {
    {
        std::lock_guard guard(stateMutex_);
        terminalTimeFlag_.store(v);
    }
    stateCv_.notify_all();
}

void MPOSService::setDiscontState(qint64 v) {
    {
        std::lock_guard guard(stateMutex_);
        discontState_.store(v);
    }
    stateCv_.notify_all();
}

bool MPOSService::waitState(qint64 ms, const std::function<bool()>& ready) {
    std::unique_lock lock(stateMutex_);
    // `ready` is evaluated with stateMutex_ held, so it may read the flags but must not call a
    // setter that locks this mutex; that would deadlock.
    return timing_.clock->waitFor(lock, stateCv_, ms, ready);
}

// --- reader operations ---

void MPOSService::getMPosId(qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    // Stored after admission, so a refused call does not change the timeout of an operation
    // already running.
    setM_timeout(timeoutSeconds);
    onDoTrade(1);
}

void MPOSService::getMPosInfo() {
    if (isDisconnected())
        onDoTrade(2);
}

void MPOSService::getCardNo() {
    if (isDisconnected())
        onDoTrade(6);
}

void MPOSService::setPosSleepTime(qint64 sleepSeconds) {
    // There is no isDisconnected check here, so a busy reader is handled by the wait and teardown
    // of onDoTrade2 instead of an immediate refusal.
    setSleepTimeout(sleepSeconds);
    onDoTrade(12);
}

// --- admission and queueing ---

bool MPOSService::waitForTeardown() {
    // The state is 1 while disConnect works and 2 once it has finished. One still at 1 when the
    // limit passes does not refuse the caller; only 0 does.
    if (discontState() != 1)
        return true;
    waitState(timing_.teardownWaitMs, [this] { return discontState() != 1; });
    if (discontState() == 0) {
        onError(ErrorPrefix::Unknown);
        return false;
    }
    return true;
}

bool MPOSService::isDisconnected() {
    if (!waitForTeardown())
        return false;
    // rstState 1 makes onDoTrade2 refuse newcomers until the queued business 9 has run and set it
    // to 2. The teardown before it releases the running operation, which occupies the same serial
    // queue and would otherwise hold business 9 back.
    if (isTradeFlag()) {
        // Another operation owns the reader: it is ended, and this one refused.
        setRstState(1);
        disConnect();
        doMyBusiness(9);
        return false;
    }
    if (isPosExistFlag())
        return true;
    onRequestNoMposDetected();
    return false;
}

bool MPOSService::onDoTrade2() {
    if (!isPosExistFlag()) {
        onRequestNoMposDetected();
        return false;
    }
    if (!waitForTeardown())
        return false;
    // Each disConnect lowers the flag, so another round means that a further operation has raised
    // it meanwhile. With busyTeardowns at 2, the loop waits up to three times and tears down twice
    // before it reports the reader busy.
    for (int teardowns = 0; isTradeFlag(); ++teardowns) {
        waitState(timing_.busyRetryMs, [this] { return !isTradeFlag(); });
        if (teardowns >= timing_.busyTeardowns) {
            onError(ErrorPrefix::DeviceBusy);
            return false;
        }
        disConnect();
    }
    // A reset begun by a refused operation is still pending; its state 2 passes here and is put
    // back to 0.
    if (rstState() == 1) {
        onError(ErrorPrefix::DeviceBusy);
        return false;
    }
    setRstState(0);
    // Another thread may have taken the reader since the loop ended.
    if (isTradeFlag()) {
        setRstState(1);
        disConnect();
        doMyBusiness(9);
        return false;
    }
    // From here the reader counts as taken, until a teardown or a failed connect lowers the flag.
    setIsTradeFlag(true);
    return true;
}

void MPOSService::onDoTrade(qint64 requestKind) {
    if (!onDoTrade2())
        return;
    if (requestKind < 0 || requestKind >= qint64(std::size(RequestToBusiness)))
        return;
    // Request and business numbers differ: request 12 gives business 15, the sleep time.
    // Businesses 2, 9 and 11 have no request number and are queued by calling doMyBusiness
    // directly.
    doMyBusiness(RequestToBusiness[requestKind]);
}

void MPOSService::doMyBusiness(qint64 businessKind) {
    if (businessKind < 0 || businessKind >= qint64(std::size(Businesses)))
        return;
    if (!Businesses[businessKind].body) {
        zlog(LogArea::IPos) << "[MPOSService]" << Businesses[businessKind].entry
                            << "is not available";
        setIsTradeFlag(false);
        return;
    }
    // The run captures a bare `this`, which is why the destructor gets rid of the queue before any
    // field.
    self_queue->async([this, businessKind] { runBusiness(businessKind); });
}

void MPOSService::runBusiness(qint64 businessKind) {
    if (stopping_.load())
        return;
    const BusinessKind& kind = Businesses[businessKind];
    zlog(LogArea::IPos) << "[MPOSService] run" << kind.entry;
    try {
        // The failed connect has also lowered the trade flag, so returning without a teardown does
        // not leave the reader busy.
        if (kind.opensLink && !connect())
            return; // opening has reported the absent reader
        (this->*kind.body)();
        if (kind.teardownAfter)
            disConnect();
    } catch (...) {
        // Keeps an exception from escaping into the queue, and the teardown frees the reader for
        // the next operation.
        onError(ErrorPrefix::Unknown);
        disConnect();
    }
}

// --- business bodies ---

void MPOSService::doGetPosId() {
    if (Vpos* p = pos())
        gpi_.doGetPosId(*p, m_timeout());
}

void MPOSService::doGetPosInfo() {
    if (Vpos* p = pos())
        gpi_.doGetPosInfo(*p);
}

void MPOSService::doGetCardNoResultInfo() {
    if (Vpos* p = pos())
        cardNoCmd_.doSwipeCar(*p);
}

void MPOSService::doSetSleepTime() {
    if (Vpos* p = pos())
        gpi_.doSetSleepTime(*p, sleepTimeout());
}

void MPOSService::doMyBusinessExitTrade() {
    // This tells the listener about the operation that was refused; the one that was running has
    // already been released by the caller's teardown.
    onError(ErrorPrefix::DeviceBusy);
    exit();
    disConnect();
    // Set last, so new operations are refused until the exit and the teardown are done.
    setRstState(2);
}

void MPOSService::doMyBusinessConnectedBT() {
    const bool opened = connect();
    setIsPosExistFlag(opened);
    if (opened)
        onRequestMposConnected();
    // Needed after success too, because it lowers the trade flag. Whether the link then stays open
    // depends on automaticDisconnectFlag.
    disConnect();
}

void MPOSService::doMyBusinessUpgradeCpu() {
    Vpos* p = pos();
    const int outcome = p ? p->updrader(deviceAddress()) : -1;
    // Tears down before reporting, so the reader is already free when the listener hears the
    // result; the business table therefore asks for no second teardown.
    disConnect();
    // Outcomes are translated, not passed on: 2 is reported as 4 and 3 as 2. An outcome outside
    // the map, such as -1 for no transport, reports nothing.
    static const std::map<int, qint64> reported = {{0, 0}, {1, 1}, {2, 4}, {3, 2}};
    const auto it = reported.find(outcome);
    if (it != reported.end())
        onUpdatePosFirmwareResult(it->second);
}

// --- link ---

bool MPOSService::connect(qint64 mode) {
    Q_UNUSED(mode);
    Vpos* p = pos();
    if (p && p->connect())
        return true;
    // Lowered before the report, so the facade is idle by the time the listener learns that no
    // reader was found.
    setIsTradeFlag(false);
    onRequestNoMposDetected();
    return false;
}

void MPOSService::clearOperationOperands() {
    // Counted before anything below wakes a run: a run compares this count with the one it started
    // with to learn that it was stopped, so a later increment could let it carry on.
    teardowns_.fetch_add(1);
    setM_keyIndex(0);
    setM_extraString(QStringLiteral(""));
    setM_randomString(QStringLiteral(""));
    setTerminalTime(QStringLiteral(""));
    setTransactionData(QStringLiteral(""));
    // Reset before the trade flag falls: a host's setter waits for the flag
    // and its value must not be undone by this teardown.
    cardTmode_.store(2);
    setIsTradeFlag(false);
    // Releases a run waiting for the application, after the trade flag is
    // clear so the run knows it was stopped and ends without a word.
    emv_.setEmvTradeState(DoEmvApp::Refused);
    emv_.wipeSecrets();
    wsa_.cancelWaitSetAmount();
    // Set to true to end a wait for the terminal time, although the time itself has just been
    // emptied; the changed teardown count tells that run it was stopped.
    setTerminalTimeFlag(true);
}

void MPOSService::disConnect() {
    // Marks the teardown as running, so admission on other threads waits until the 2 at the end,
    // whose setter wakes it.
    setDiscontState(1);
    Vpos* p = pos();
    // With the automatic flag off, the link stays open for further commands, while the operands
    // and the trade flag are cleared all the same.
    if (p && automaticDisconnectFlag())
        p->close();
    setPosInputAmountFlag(false);
    clearOperationOperands();
    setDiscontState(2);
}

void MPOSService::closeDevice() {
    // Forces the close even if the link was being kept open, and the flag stays on, so later
    // teardowns close the link as well.
    setAutomaticDisconnectFlag(true);
    disConnect();
}

} // namespace zorv::ipos
