#include "reader/ipos/MPOSService.h"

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

// Business kinds by number. Kinds whose command objects are not part of this
// library yet have no body and queue nothing.
const MPOSService::BusinessKind MPOSService::Businesses[] = {
    {"doMyBusinessTrade", nullptr, true, true},
    {"doMyBusinessTradeQF", nullptr, true, true},
    {"doMyBusinessEmvApp", nullptr, true, true},
    {"doMyBusinessGetPosId", &MPOSService::doGetPosId, true, true},
    {"doMyBusinessGetPosInfo", &MPOSService::doGetPosInfo, true, true},
    {"doMyBusinessUpdateFirmware", nullptr, true, true},
    {"doMyBusinessSignature", nullptr, true, true},
    {"doMyBusinessGetCardNo", &MPOSService::doGetCardNoResultInfo, true, true},
    {"doMyBusinessLcdShowCustomDisplay", nullptr, true, true},
    {"doMyBusinessExitTrade", &MPOSService::doMyBusinessExitTrade, false, false},
    {"doGetPin", nullptr, true, true},
    {"doConnectedBT", &MPOSService::doMyBusinessConnectedBT, false, false},
    {"doPowerOnIcc", nullptr, true, true},
    {"doPowerOffIcc", nullptr, true, true},
    {"doSendApdu", nullptr, true, true},
    {"doSetSleepTime", &MPOSService::doSetSleepTime, true, true},
    {"doUpdateFirmware_tmk_zz", nullptr, true, true},
    {"doCalculateMac", nullptr, true, true},
    {"doUpdateEmvConfig", nullptr, true, true},
    {"doReadEmvAppConfig", nullptr, true, true},
    {"doReadEmvCapkConfig", nullptr, true, true},
    {"doGetIccEmvData", nullptr, true, true},
    {"doSetMasterKey", nullptr, true, true},
    {"doVIPOSBatchSendAPDU", nullptr, true, true},
    {"doSaveUserData", nullptr, true, true},
    {"doReadUserData", nullptr, true, true},
    {"doUpgradeCpu", &MPOSService::doMyBusinessUpgradeCpu, true, false},
    {"doDownloadRSAPuk", nullptr, true, true},
    {"doPinKey_TDES", nullptr, true, true},
    {"doSetMasterKeyRandom", nullptr, true, true},
    {"doSetMasterKeyZorv", nullptr, true, true},
    {"doUpdateFirmwareTskZZ", nullptr, true, true},
};

namespace {
// The business kind each request kind of onDoTrade queues.
constexpr qint64 RequestToBusiness[] = {0,  3,  4,  1,  5,  6,  7,  8,  10, 12, 13, 14, 15, 16, 17,
                                        18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 29};

std::mutex& transportsMutex() {
    static std::mutex m;
    return m;
}
std::map<qint64, std::function<Vpos*()>>& transports() {
    static std::map<qint64, std::function<Vpos*()>> t;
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
    stopping_.store(true);
    if (isOpenAudio())
        route_->removeListener(routeListener_);
    // Ends a run waiting on the reader; runs still queued are skipped.
    if (Vpos* p = pos())
        p->close();
    self_queue.reset();
    if (Vpos* p = pos(); p && p->esc() == this)
        p->setEsc(nullptr);
    alive_.reset();
}

void MPOSService::registerTransport(qint64 posType, std::function<Vpos*()> getInstance) {
    std::lock_guard guard(transportsMutex());
    transports()[posType] = std::move(getInstance);
}

void MPOSService::setPosType(qint64 posType) {
    std::function<Vpos*()> getInstance;
    if (posType >= 0 && posType <= 3) {
        std::lock_guard guard(transportsMutex());
        auto it = transports().find(posType);
        if (it != transports().end())
            getInstance = it->second;
    }
    if (getInstance)
        pos_.store(getInstance());
    if (Vpos* p = pos()) {
        p->setTiming(timing_);
        p->setEsc(this);
    }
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
    if (!key || (key->size() != 8 && key->size() != 16)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    Packet::setDesKey(*key);
}

void MPOSService::setIsTradeFlag(bool v) {
    {
        std::lock_guard guard(stateMutex_);
        isTradeFlag_.store(v);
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
    return timing_.clock->waitFor(lock, stateCv_, ms, ready);
}

// --- reader operations ---

void MPOSService::getMPosId(qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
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
    setSleepTimeout(sleepSeconds);
    onDoTrade(12);
}

// --- admission and queueing ---

bool MPOSService::waitForTeardown() {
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
    for (int teardowns = 0; isTradeFlag(); ++teardowns) {
        waitState(timing_.busyRetryMs, [this] { return !isTradeFlag(); });
        if (teardowns >= timing_.busyTeardowns) {
            onError(ErrorPrefix::DeviceBusy);
            return false;
        }
        disConnect();
    }
    if (rstState() == 1) {
        onError(ErrorPrefix::DeviceBusy);
        return false;
    }
    setRstState(0);
    if (isTradeFlag()) {
        setRstState(1);
        disConnect();
        doMyBusiness(9);
        return false;
    }
    setIsTradeFlag(true);
    return true;
}

void MPOSService::onDoTrade(qint64 requestKind) {
    if (!onDoTrade2())
        return;
    if (requestKind < 0 || requestKind >= qint64(std::size(RequestToBusiness)))
        return;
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
    self_queue->async([this, businessKind] { runBusiness(businessKind); });
}

void MPOSService::runBusiness(qint64 businessKind) {
    if (stopping_.load())
        return;
    const BusinessKind& kind = Businesses[businessKind];
    zlog(LogArea::IPos) << "[MPOSService] run" << kind.entry;
    try {
        if (kind.opensLink && !connect())
            return; // opening has reported the absent reader
        (this->*kind.body)();
        if (kind.teardownAfter)
            disConnect();
    } catch (...) {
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
    onError(ErrorPrefix::DeviceBusy);
    exit();
    disConnect();
    setRstState(2);
}

void MPOSService::doMyBusinessConnectedBT() {
    const bool opened = connect();
    setIsPosExistFlag(opened);
    if (opened)
        onRequestMposConnected();
    disConnect();
}

void MPOSService::doMyBusinessUpgradeCpu() {
    Vpos* p = pos();
    const int outcome = p ? p->updrader(deviceAddress()) : -1;
    disConnect();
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
    setIsTradeFlag(false);
    onRequestNoMposDetected();
    return false;
}

void MPOSService::clearOperationOperands() {
    setM_keyIndex(0);
    setM_extraString(QStringLiteral(""));
    setM_randomString(QStringLiteral(""));
    setTerminalTime(QStringLiteral(""));
    setTransactionData(QStringLiteral(""));
    setIsTradeFlag(false);
    setTerminalTimeFlag(true);
    setCardTradeMode(2);
}

void MPOSService::disConnect() {
    setDiscontState(1);
    Vpos* p = pos();
    if (p && automaticDisconnectFlag())
        p->close();
    setPosInputAmountFlag(false);
    clearOperationOperands();
    setDiscontState(2);
}

void MPOSService::closeDevice() {
    setAutomaticDisconnectFlag(true);
    disConnect();
}

} // namespace zorv::ipos
