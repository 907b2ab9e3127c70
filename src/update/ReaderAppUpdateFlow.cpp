/*
 * Drives the software update of the MP200 as a chain of callbacks: reader events arrive through
 * router_, server replies through each request's two handlers, and timers stand in for answers
 * that do not come. The path leads from the reader check over the start message, the file list and
 * the files to the updater launch and its end message. isProcessingData_, awaitingInit_,
 * awaitingAck_ and isStatusUpdateFile_ tell which event is expected, and the handlers drop what
 * does not fit. Outcomes are written through finishWith().
 */
#include "update/ReaderAppUpdateFlow.h"

#include "model/PcLanguageManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringTable.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcMP200Version.h"
#include "transaction/PcMP200Transaction.h"
#include "update/BrTMSCommunicator.h"
#include "update/PcMp200UpdaterConfig.h"
#include "update/PmSdkReaderAppUpdateBTEntity.h"
#include "update/UpdateTiming.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace zorv {

namespace {
using Send = PcBluetoothJSONSendMP200Data;
using Record = PmSdkReaderAppUpdateBTEntity;

// How often a pending delay compares the update's clock with its due time.
constexpr int kClockPollMs = 20;

PcCardReaderMP200Controller& reader() {
    return PcCardReaderMP200Controller::instance();
}

// Runs `step` once `ms` have passed on the update's clock; deleting the
// returned timer cancels it.
QTimer* schedule(int ms, std::function<void()> step) {
    // The due time is fixed here and the timer only polls for it: for 50 ms the ticks near 20 and
    // 40 come too early and the one near 60 runs the step. With 0 ms the step still waits for the
    // event loop and does not run inside this call.
    const qint64 due = UpdateTiming::shared().clock->nowMs() + ms;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(std::min(ms, kClockPollMs));
    // The clock is looked up on every tick: a test may swap it meanwhile.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, due, step = std::move(step)] {
        if (UpdateTiming::shared().clock->nowMs() < due)
            return;
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
    return timer;
}

// Nulls the caller's pointer, so a second cancel does nothing. A step that has begun must null its
// member itself, since schedule() has by then given the timer up for deletion.
void cancel(QTimer*& timer) {
    if (timer) {
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
}
} // namespace

const QString ReaderAppUpdateFlow::fileListFileName = QStringLiteral("fileList.xml");
const QString ReaderAppUpdateFlow::updaterFileName = QStringLiteral("UpdaterBT.xml");

// The constructor is private, out of reach of std::make_shared. The flow must be owned by a
// shared_ptr before begin(), because its callbacks are built on weak_from_this().
std::shared_ptr<ReaderAppUpdateFlow> ReaderAppUpdateFlow::make(std::shared_ptr<UpdateDialogs> d) {
    return std::shared_ptr<ReaderAppUpdateFlow>(new ReaderAppUpdateFlow(std::move(d)));
}

ReaderAppUpdateFlow::ReaderAppUpdateFlow(std::shared_ptr<UpdateDialogs> dialogs)
    : dialogs_(std::move(dialogs)) {}

// The timers belong to the application object and would go on ticking after the flow. Entries of
// pending_ turn null once a fired timer is deleted, hence the test.
ReaderAppUpdateFlow::~ReaderAppUpdateFlow() {
    for (QPointer<QTimer>& timer : pending_)
        if (timer)
            timer->deleteLater();
    cancel(readerLimit_);
    cancel(connectLimit_);
}

// Makes a callback that does nothing once the flow is gone. The flow owns router_, so a strong
// pointer in router_'s callbacks would keep both alive for good; the locked pointer holds the flow
// just for the call.
template <class F> auto ReaderAppUpdateFlow::weakly(F f) {
    return [weak = weak_from_this(), f = std::move(f)](auto&&... args) {
        if (auto self = weak.lock())
            (self.get()->*f)(std::forward<decltype(args)>(args)...);
    };
}

// The first character must be a letter or digit, so an empty name and ".." are refused, as is
// "a/b" for its slash. The 64 characters include the ".CAP" that displayFileName() may add, which
// leaves 60 before it.
bool ReaderAppUpdateFlow::isAcceptableFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    return pattern.match(name).hasMatch();
}

// File numbers count from 0 in the flow and from 1 on screen: (0, 3) fills in 1 and 3, and (2, 3)
// fills in 3 and 3.
QString ReaderAppUpdateFlow::makeProgressText(int processingFileNo, int totalFileNum) {
    return StringTable::format(
               localizedString(QStringLiteral("Dialog_032_2")),
               {QString::number(processingFileNo + 1), QString::number(totalFileNum)}) +
           QLatin1Char('\n') + localizedString(QStringLiteral("Dialog_032_3"));
}

QString ReaderAppUpdateFlow::errorCodeKey(const QString& triggerCode) {
    return PcMP200Transaction::makeErrorCodeText(QStringLiteral("CTOS_"), triggerCode);
}

QString ReaderAppUpdateFlow::readerErrorMessage(const QString& triggerCode) {
    const QString key = errorCodeKey(triggerCode);
    QString text = localizedString(key);
    // Getting the key itself back is read as having no text for this code, and the general text
    // takes its place.
    if (text == key)
        text = localizedString(QStringLiteral("Common_Dialog_102"));
    return StringTable::format(text, {triggerCode});
}

bool ReaderAppUpdateFlow::isApplicationError(const QString& readerErrorMessage) {
    // An empty text would be found in every message.
    const QString marker = localizedString(QStringLiteral("ApplicationError"));
    return !marker.isEmpty() && readerErrorMessage.contains(marker);
}

// The callbacks are set before start(), so an event it raises finds its handler. The delayed check
// does nothing if onMP200Data() has started the update by then.
void ReaderAppUpdateFlow::begin() {
    router_ = std::make_shared<PcMP200AppBTUpdate>();
    router_->initComplete = weakly(&ReaderAppUpdateFlow::onInitComplete);
    router_->receivedFileList = weakly(&ReaderAppUpdateFlow::onReceivedFileList);
    router_->receivedFile = weakly(&ReaderAppUpdateFlow::onReceivedFile);
    router_->appUpdateSuccess = weakly(&ReaderAppUpdateFlow::onUpdateEnd);
    router_->appUpdateFailed = weakly(&ReaderAppUpdateFlow::onReaderError);
    router_->transactionCancel = weakly(&ReaderAppUpdateFlow::onTransactionCancel);
    router_->receivedMP200Data = weakly(&ReaderAppUpdateFlow::onMP200Data);
    router_->disconnectCardReader = weakly(&ReaderAppUpdateFlow::onDisconnect);
    router_->start();
    beganAtMs_ = UpdateTiming::shared().clock->nowMs();
    after(UpdateTiming::shared().connectCheckDelayMs, [this] { checkReader(); });
}

// Remembers the timer for the destructor. endProcessing() does not cancel these steps, so a step
// must cope with an update that has ended meanwhile.
void ReaderAppUpdateFlow::after(int ms, std::function<void()> step) {
    pending_.emplace_back(schedule(ms, [weak = weak_from_this(), step = std::move(step)] {
        if (weak.lock())
            step();
    }));
}

// Sorts three cases: online with a known version starts at once, online without one asks again
// under a limit, and offline waits. onMP200Data() can end either wait early.
void ReaderAppUpdateFlow::checkReader() {
    if (finished_ || started_)
        return;
    if (PcCardReaderMP200Controller::isCardReaderOnline()) {
        if (!PcMP200Version::isEmptyMP200Version(reader().mp200Data())) {
            startUpdate();
            return;
        }
        // Online, but its identity is still on its way: it is asked for
        // again and waited for as long as any answer of the reader, then the
        // version is judged with or without it.
        reader().send(Send::makeKindMessage(QStringLiteral("MP200DataRequest")));
        connectLimit_ =
            schedule(UpdateTiming::shared().readerAnswerLimitMs, [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->connectLimit_ = nullptr;
                    self->startUpdate();
                }
            });
        return;
    }
    // With dialogs this wait has no time limit: it ends when onMP200Data() dismisses the alert or
    // the button cancels the update. timeOutSec counts only for a silent update.
    if (dialogs_) {
        auto self = shared_from_this(); // the button holds the update
        dialogs_->showAlert(QString(), localizedString(QStringLiteral("Text_008_6")),
                            localizedString(QStringLiteral("kq_t_005")), [self] {
                                self->cancelUpdate({});
                                self->finishWith(&Record::setStatusCancel);
                            });
        return;
    }
    // The wait counts from the start, the first look at the reader included.
    const qint64 dueMs = beganAtMs_ + UpdateTiming::shared().connectCheckDelayMs +
                         qint64(Record::instance().timeOutSec) * 1000;
    // With a check delay of 1000 ms and timeOutSec 5, for example, the deadline is 6000 ms after
    // the start, and a check made at 1020 ms leaves 4980. With timeOutSec 0 the deadline has
    // already passed, so the wait is 0 and not negative.
    const int waitMs = int(std::max<qint64>(0, dueMs - UpdateTiming::shared().clock->nowMs()));
    connectLimit_ = schedule(waitMs, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->connectLimit_ = nullptr;
            if (!self->started_)
                self->finishWith([] { Record::setStatusFail(QStringLiteral("3801")); });
        }
    });
}

// Dismissing the alert does not run its cancel action. The limit is cancelled before the start, so
// it cannot fire for a wait that is over.
void ReaderAppUpdateFlow::onMP200Data() {
    if (finished_ || started_)
        return;
    if (dialogs_)
        dialogs_->dismissAlert();
    cancel(connectLimit_);
    startUpdate();
}

void ReaderAppUpdateFlow::startUpdate() {
    if (finished_ || started_)
        return;
    // A version not reported yet fails as an old one does: nothing else
    // would end the update of a reader that is online but never tells it.
    if (!PcMP200Version::isCorrespondedMP200AppBTUpdate(reader().mp200Data())) {
        finishWith([] { Record::setStatusFail(QStringLiteral("3804")); });
        return;
    }
    // Not reset anywhere, so one flow object runs one update; another attempt needs a new one.
    started_ = true;
    if (dialogs_)
        dialogs_->showIndicator();
    const QString start = Send::makeKindMessage(QStringLiteral("AppBTUpdateStart"));
    zlog(LogArea::Update) << "to the reader:" << start;
    reader().send(start);
    isProcessingData_ = true;
    awaitingInit_ = true;
    armReaderLimit();
    if (dialogs_)
        dialogs_->setInputEnabled(false);
}

// Accepts one answer to the start message: once awaitingInit_ is cleared the guard drops a
// repeated one, which would otherwise request the file list twice.
void ReaderAppUpdateFlow::onInitComplete() {
    if (!isProcessingData_ || !awaitingInit_)
        return;
    awaitingInit_ = false;
    disarmReaderLimit();
    if (dialogs_) {
        // This alert stays up during the transfer, where showProgress() replaces its message. Its
        // button writes the cancel status only after the indicator has closed.
        dialogs_->showAlert(QString(), localizedString(QStringLiteral("Dialog_032_1")),
                            localizedString(QStringLiteral("kq_t_005")), [weak = weak_from_this()] {
                                if (auto self = weak.lock())
                                    self->cancelUpdate(
                                        [self] { self->finishWith(&Record::setStatusCancel); });
                            });
    }
    requestConfirmUpdateTarget();
}

void ReaderAppUpdateFlow::requestConfirmUpdateTarget() {
    PrConfirmUpdateTargetInfo request;
    request.setReaderSerialNumber(reader().mp200Data().mp200DeviceSN());
    request.setFileVersion(QString());
    request.send(
        [weak = weak_from_this()](std::shared_ptr<PmConfirmUpdateTargetInfo> reply) {
            auto self = weak.lock();
            if (!self || !self->isProcessingData_)
                return;
            // A list cut short may name fewer files than the server meant;
            // installing from it could end in success with nothing new on
            // the reader.
            if (!reply->isReadWhole()) {
                self->failBadReply(QStringLiteral("the file list is not well-formed"));
                return;
            }
            if (reply->app_num() < 0) {
                self->failBadReply(QStringLiteral("the number of files is not a number"));
                return;
            }
            // Limited as a 64-bit value before the conversion to int: 5,000,000,000 becomes 10,000
            // and not whatever narrowing would leave.
            self->totalFileNum_ = int(std::min<qint64>(reply->app_num(), 10'000));
            self->processingFileNo_ = 0;
            self->sendState_.reset();
            self->sendSection(PcMP200AppBTUpdate::Status::FileList, fileListFileName,
                              reply->responseXML().toUtf8());
        },
        [weak = weak_from_this()](std::shared_ptr<PmConfirmUpdateTargetInfo> reply) {
            // A reply that is present carries the server's error code; a null one is treated as a
            // failed connection.
            if (auto self = weak.lock(); self && self->isProcessingData_)
                reply ? self->failUpdate(reply->code()) : self->failConnection();
        },
        false);
}

// Sends one section and starts the wait for its acknowledgement. An empty sendState_ marks a new
// file, and only then is `data` used; later sections come from the state. A file of three sections
// takes one call from the server reply's handler and two from the acknowledgement handler, whose
// third run sees isLastSection() and moves on.
void ReaderAppUpdateFlow::sendSection(PcMP200AppBTUpdate::Status status, const QString& fileName,
                                      const std::optional<QByteArray>& data) {
    sendState_ = Send::makeSendFileMessage(
        PcMP200AppBTUpdate::rawValue(status), fileName,
        sendState_ ? std::optional<QByteArray>() : data.value_or(QByteArray()), sendState_);
    reader().sendWithFileData(sendState_->sendStr,
                              sendState_->sendFileDataSection.value_or(QByteArray()));
    awaitingAck_ = true;
    armReaderLimit();
}

// isStatusUpdateFile_ separates the list's acknowledgements from those of the files: it stays
// false until the list's last section is confirmed. awaitingAck_ lets one acknowledgement through
// per section, so a duplicate does not skip ahead.
void ReaderAppUpdateFlow::onReceivedFileList() {
    if (!isProcessingData_ || !awaitingAck_ || isStatusUpdateFile_ || !sendState_)
        return;
    awaitingAck_ = false;
    disarmReaderLimit();
    if (!sendState_->isLastSection()) {
        sendSection(PcMP200AppBTUpdate::Status::FileList, sendState_->fileName, std::nullopt);
        return;
    }
    sendState_.reset();
    // File 0 is fetched and installed even when the list announces none.
    showProgress();
    // Set before the request, because its reply handler drops the contents while this flag is
    // false.
    isStatusUpdateFile_ = true;
    requestTargetData(false);
}

void ReaderAppUpdateFlow::showProgress() {
    if (dialogs_)
        dialogs_->setAlertMessage(makeProgressText(processingFileNo_, totalFileNum_));
}

// Fetches the file numbered processingFileNo_, counted from 0 for reader and server alike. With
// skipNotice a repeated fetch sends the reader no second download notice.
void ReaderAppUpdateFlow::requestTargetData(bool skipNotice) {
    if (!skipNotice)
        reader().send(
            Send::makeJSONMessage(QStringLiteral("AppBTUpdateFileDownloading"),
                                  {{QStringLiteral("TotalFileNum"), totalFileNum_},
                                   {QStringLiteral("ProcessingFileNo"), processingFileNo_}}));
    PrTargetData request;
    request.setReaderSerialNumber(reader().mp200Data().mp200DeviceSN());
    request.setFileNumber(processingFileNo_);
    request.send(
        [weak = weak_from_this()](std::shared_ptr<PmTargetDataInfo> reply) {
            auto self = weak.lock();
            if (!self || !self->isProcessingData_ || !self->isStatusUpdateFile_)
                return;
            if (!reply->contents()) {
                self->failBadReply(QStringLiteral("the file has no readable contents"));
                return;
            }
            if (!isAcceptableFileName(reply->displayFileName())) {
                self->failBadReply(QStringLiteral("the file name is not acceptable"));
                return;
            }
            self->processingFileVersion_ = reply->version();
            self->sendState_.reset();
            self->sendSection(PcMP200AppBTUpdate::Status::UpdateFile, reply->displayFileName(),
                              reply->contents());
        },
        [weak = weak_from_this()](std::shared_ptr<PmTargetDataInfo> reply) {
            if (auto self = weak.lock(); self && self->isProcessingData_)
                reply ? self->failUpdate(reply->code()) : self->failConnection();
        },
        false);
}

void ReaderAppUpdateFlow::onReceivedFile() {
    if (!isProcessingData_ || !awaitingAck_ || !isStatusUpdateFile_ || !sendState_)
        return;
    awaitingAck_ = false;
    disarmReaderLimit();
    if (!sendState_->isLastSection()) {
        sendSection(PcMP200AppBTUpdate::Status::UpdateFile, sendState_->fileName, std::nullopt);
        return;
    }
    sendState_.reset();
    requestSendUpdate();
}

// Moves to the next file only in the success handler. With totalFileNum_ 2, finishing file 0 makes
// the number 1 and file 1 is fetched; then 2 < 2 fails and the updater is launched. With
// totalFileNum_ 0, file 0 has still been sent, and 1 < 0 leads to the launch too.
void ReaderAppUpdateFlow::requestSendUpdate() {
    PrSendUpdate request;
    request.setReaderSerialNumber(reader().mp200Data().mp200DeviceSN());
    request.setFileNumber(processingFileNo_);
    request.setFileVersion(processingFileVersion_);
    request.send(
        [weak = weak_from_this()](std::shared_ptr<PmSendUpdateInfo>) {
            auto self = weak.lock();
            if (!self || !self->isProcessingData_ || !self->isStatusUpdateFile_)
                return;
            self->processingFileNo_ += 1;
            self->resends_ = 0;
            if (self->processingFileNo_ < self->totalFileNum_) {
                self->showProgress();
                self->requestTargetData(false);
            } else {
                // Cleared before the launch, so that a reader error from now on ends the update
                // and is not taken for a refused file.
                self->isStatusUpdateFile_ = false;
                self->launchUpdater();
            }
        },
        [weak = weak_from_this()](std::shared_ptr<PmSendUpdateInfo> reply) {
            if (auto self = weak.lock(); self && self->isProcessingData_)
                reply ? self->failUpdate(reply->code()) : self->failConnection();
        },
        false);
}

void ReaderAppUpdateFlow::launchUpdater() {
    reader().send(Send::makeJSONMessage(
        QStringLiteral("AppBTUpdateLaunchUpdater"),
        {{QStringLiteral("MP200AppUpdateFileName"), updaterFileName},
         {QStringLiteral("MP200AppUpdateXMLData"), PcMp200BTUpdaterConfig().makeSettingText()}}));
    // No answer limit from here: the reader installs for as long as it needs,
    // and its end message or its loss ends the wait.
}

// Ignored while the start message or a section is unanswered. With dialogs, input stays off and
// the status unwritten until the success alert's button is pressed; a silent update writes the
// status at once.
void ReaderAppUpdateFlow::onUpdateEnd() {
    if (!isProcessingData_ || awaitingInit_ || awaitingAck_)
        return;
    endProcessing(false);
    isUpdateSuccess_ = true;
    if (!dialogs_) {
        finishWith(&Record::setStatusSuccess);
        return;
    }
    dialogs_->dismissAlert();
    auto self = shared_from_this(); // the success alert holds the update
    dialogs_->closeIndicator([] {});
    after(UpdateTiming::shared().successAlertDelayMs, [self] {
        self->dialogs_->showAlert(QString(), localizedString(QStringLiteral("Dialog_030_1")),
                                  localizedString(QStringLiteral("kq_t_006")), [self] {
                                      self->dialogs_->setInputEnabled(true);
                                      self->finishWith(&Record::setStatusSuccess);
                                  });
    });
}

// errorCode is only logged; triggerCode chooses the message and the outcome. With
// maxResendsPerFile 2, the first two errors on a file fetch it again and the third fails the
// update.
void ReaderAppUpdateFlow::onReaderError(const QString& errorCode, const QString& triggerCode) {
    if (finished_ || !isProcessingData_)
        return;
    zlog(LogArea::Update) << "reader error" << errorCode << triggerCode;
    if (isStatusUpdateFile_ && resends_ < UpdateTiming::shared().maxResendsPerFile) {
        // The reader refused the file in progress: it is fetched and sent again.
        ++resends_;
        awaitingAck_ = false;
        disarmReaderLimit();
        sendState_.reset();
        requestTargetData(true);
        return;
    }
    endProcessing(true);
    failWithReaderError(triggerCode);
}

// Prepares the status write now and runs it on the alert's button, or at once without dialogs. An
// application error is recorded as 5001 with an English text, whatever language the alert uses;
// others set just 3802.
void ReaderAppUpdateFlow::failWithReaderError(const QString& triggerCode) {
    const QString message = readerErrorMessage(triggerCode);
    std::function<void()> write;
    if (isApplicationError(message)) {
        const QString english = StringTable::format(
            localizedStringEn(QStringLiteral("URL_Reader_Error_5001")), {triggerCode});
        write = [english, triggerCode] {
            Record::setStatusFailWith(QStringLiteral("5001"), english, triggerCode);
        };
    } else {
        write = [] {
            Record::setStatusFail(QStringLiteral("3802"));
        };
    }
    if (!dialogs_) {
        finishWith(write);
        return;
    }
    dialogs_->dismissAlert();
    auto self = shared_from_this();
    // The result comes up once the indicator has gone, never under it.
    dialogs_->closeIndicator([self, message, write] {
        self->dialogs_->showAlert(QString(), message, localizedString(QStringLiteral("kq_t_006")),
                                  [self, write] { self->finishWith(write); });
    });
}

void ReaderAppUpdateFlow::onTransactionCancel(const QString& cancelCode) {
    if (finished_ || !isProcessingData_)
        return;
    endProcessing(false);
    if (!dialogs_) {
        finishWith(&Record::setStatusCancel);
        return;
    }
    dialogs_->dismissAlert();
    dialogs_->closeIndicator([] {});
    auto self = shared_from_this();
    dialogs_->showAlert(
        QString(),
        PcBlueToothData::cancelMessage(cancelCode, localizedString(QStringLiteral("Dialog_C_1"))),
        localizedString(QStringLiteral("kq_t_006")), [self] {
            self->dialogs_->setInputEnabled(true);
            self->finishWith(&Record::setStatusCancel);
        });
}

// Losing the reader counts as a failure only while processing, so a disconnection after the end
// message or a cancel changes nothing.
void ReaderAppUpdateFlow::onDisconnect() {
    if (isUpdateSuccess_ || !isProcessingData_ || finished_)
        return;
    endProcessing(true);
    auto write = [] {
        Record::setStatusFail(QStringLiteral("5003"));
    };
    if (!dialogs_) {
        finishWith(write);
        return;
    }
    dialogs_->closeIndicator([] {});
    // Holds the flow weakly, so someone else must own it until the button is pressed, or no status
    // is written. finished_ is tested again because the alert may come after a delay.
    auto showBusy = [weak = weak_from_this(), write] {
        auto self = weak.lock();
        if (!self || self->finished_)
            return;
        self->dialogs_->showAlert(QString(), localizedString(QStringLiteral("CardReaderIsBusy")),
                                  localizedString(QStringLiteral("kq_t_006")), [weak, write] {
                                      if (auto s = weak.lock()) {
                                          s->cancelUpdate({});
                                          s->finishWith(write);
                                      }
                                  });
    };
    if (dialogs_->isShowingAlert()) {
        dialogs_->dismissAlert();
        after(UpdateTiming::shared().busyAlertDelayMs, showBusy);
    } else {
        showBusy();
    }
}

// The server's code goes to the reader and into the record as resultCode, while the recorded
// errorCode is the fixed 3802.
void ReaderAppUpdateFlow::failUpdate(const QString& serverCode) {
    reader().send(Send::makeErrorMessage(serverCode));
    endProcessing(true);
    const QString english = localizedStringEn(QStringLiteral("Zorv_SDK_Error_3802"));
    auto write = [english, serverCode] {
        Record::setStatusFailWith(QStringLiteral("3802"), english, serverCode);
    };
    showResultAlert(QStringLiteral("Dialog_032_5"), write);
}

void ReaderAppUpdateFlow::failConnection() {
    reader().send(Send::makeKindMessage(QStringLiteral("NoServerResponse")));
    endProcessing(true);
    showResultAlert(QStringLiteral("connection_error"),
                    [] { Record::setStatusFail(QStringLiteral("1006")); });
}

// A reply that says success but cannot be installed: the reader is told the
// server gave nothing usable, and the update fails.
void ReaderAppUpdateFlow::failBadReply(const QString& why) {
    zlog(LogArea::Update) << "server reply not installed:" << why;
    reader().send(Send::makeKindMessage(QStringLiteral("NoServerResponse")));
    endProcessing(true);
    showResultAlert(QStringLiteral("Dialog_032_5"),
                    [] { Record::setStatusFail(QStringLiteral("3802")); });
}

// Runs when the start message or a section got no answer within the limit. The member is nulled
// first, since its timer has already been given up for deletion.
void ReaderAppUpdateFlow::readerSilent() {
    readerLimit_ = nullptr;
    if (!isProcessingData_ || finished_)
        return;
    zlog(LogArea::Update) << "the reader did not answer in time";
    reader().send(Send::makeTransactionCancelMessage(QStringLiteral("AppBTUpdate")));
    endProcessing(true);
    showResultAlert(QStringLiteral("Dialog_032_5"),
                    [] { Record::setStatusFail(QStringLiteral("3802")); });
}

// Callers have run endProcessing(true) before this, so input is on again. The alert's callbacks
// hold the flow, and the status waits for the button.
void ReaderAppUpdateFlow::showResultAlert(const QString& messageKey,
                                          std::function<void()> writeStatus) {
    if (!dialogs_) {
        finishWith(std::move(writeStatus));
        return;
    }
    dialogs_->dismissAlert();
    auto self = shared_from_this();
    dialogs_->closeIndicator([self, messageKey, writeStatus] {
        self->dialogs_->showAlert(QString(), localizedString(messageKey),
                                  localizedString(QStringLiteral("kq_t_006")),
                                  [self, writeStatus] { self->finishWith(writeStatus); });
    });
}

// Stops the transfer but writes no outcome: the status changes only if the caller goes on to
// finishWith(), in `completion` or after the call. Without dialogs `completion` runs before this
// returns.
void ReaderAppUpdateFlow::cancelUpdate(std::function<void()> completion) {
    // Also when no update runs on this side: a reader that was lost and came
    // back may still be in its update mode.
    reader().send(Send::makeTransactionCancelMessage(QStringLiteral("AppBTUpdate")));
    endProcessing(true);
    if (dialogs_)
        dialogs_->closeIndicator(completion ? completion : [] {});
    else if (completion)
        completion();
}

// Clearing the flags is what stops the update, as late reader events and server replies are
// checked against them. It may be called repeatedly, and leaves finished_ to finishWith().
void ReaderAppUpdateFlow::endProcessing(bool enableInput) {
    isProcessingData_ = false;
    isStatusUpdateFile_ = false;
    awaitingAck_ = false;
    awaitingInit_ = false;
    disarmReaderLimit();
    cancel(connectLimit_);
    if (enableInput && dialogs_)
        dialogs_->setInputEnabled(true);
}

// The first outcome wins and later ones are dropped. finished_ is set before the write because
// observers react to the status change and may call back into the flow or ask isFinished().
void ReaderAppUpdateFlow::finishWith(std::function<void()> writeStatus) {
    if (finished_)
        return;
    finished_ = true;
    endProcessing(false);
    writeStatus();
}

void ReaderAppUpdateFlow::armReaderLimit() {
    cancel(readerLimit_);
    readerLimit_ = schedule(UpdateTiming::shared().readerAnswerLimitMs, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->readerSilent();
    });
}

void ReaderAppUpdateFlow::disarmReaderLimit() {
    cancel(readerLimit_);
}

} // namespace zorv
