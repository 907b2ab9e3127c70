#pragma once

#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"
#include "update/PcMP200AppBTUpdate.h"
#include "update/TmsReplies.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

// What the update shows when dialogs are on. Every button runs its action
// once; a dismissed alert runs none.
class UpdateDialogs {
public:
    virtual ~UpdateDialogs() = default;
    using Action = std::function<void()>;
    virtual void showAlert(const QString& title, const QString& message, const QString& button,
                           Action action) = 0;
    // Replaces the message of the alert on screen.
    virtual void setAlertMessage(const QString& message) = 0;
    virtual bool isShowingAlert() const = 0;
    virtual void dismissAlert() = 0;
    virtual void showIndicator() = 0;
    virtual void closeIndicator(Action then) = 0;
    // Input of the host's screen on or off.
    virtual void setInputEnabled(bool enabled) = 0;
};

// Puts new software on the MP200: waits for the reader, switches it into its
// update mode, asks the terminal-management server for the files, sends the
// list, each file and the updater setting in sections, reports each file
// installed, and writes the outcome into the shared status record once.
class ReaderAppUpdateFlow : public std::enable_shared_from_this<ReaderAppUpdateFlow> {
public:
    // `dialogs` none: the update runs silently.
    static std::shared_ptr<ReaderAppUpdateFlow> make(std::shared_ptr<UpdateDialogs> dialogs);
    ~ReaderAppUpdateFlow();

    // Registers with the reader link and starts the wait for the reader.
    void begin();
    // The user stopped the update; `completion` runs once the indicator is gone.
    void cancelUpdate(std::function<void()> completion);
    // Whether an outcome has been written.
    bool isFinished() const { return finished_; }

    static const QString fileListFileName;
    static const QString updaterFileName;
    // Whether a server's file name may reach the reader.
    static bool isAcceptableFileName(const QString& name);
    static QString makeProgressText(int processingFileNo, int totalFileNum);
    // "CTOS_0x" and the trigger code in upper case.
    static QString errorCodeKey(const QString& triggerCode);
    // The merchant's text for a reader error: the reader's own text for the
    // trigger code, or the general one, with the code filled in.
    static QString readerErrorMessage(const QString& triggerCode);
    // Whether that text names a fault of the reader's application.
    static bool isApplicationError(const QString& readerErrorMessage);

private:
    explicit ReaderAppUpdateFlow(std::shared_ptr<UpdateDialogs> dialogs);
    template <class F> auto weakly(F f);

    void checkReader();
    void startUpdate();
    void onInitComplete();
    void onReceivedFileList();
    void onReceivedFile();
    void onUpdateEnd();
    void onReaderError(const QString& errorCode, const QString& triggerCode);
    void onTransactionCancel(const QString& cancelCode);
    void onMP200Data();
    void onDisconnect();

    void requestConfirmUpdateTarget();
    void requestTargetData(bool skipNotice);
    void requestSendUpdate();
    void sendSection(PcMP200AppBTUpdate::Status status, const QString& fileName,
                     const std::optional<QByteArray>& data);
    void launchUpdater();
    void showProgress();

    void endProcessing(bool enableInput);
    void failWithReaderError(const QString& triggerCode);
    void failUpdate(const QString& serverCode);
    void failConnection();
    void failBadReply(const QString& why);
    void readerSilent();
    void finishWith(std::function<void()> writeStatus);
    void showResultAlert(const QString& messageKey, std::function<void()> writeStatus);

    void armReaderLimit();
    void disarmReaderLimit();
    void after(int ms, std::function<void()> step);

    std::shared_ptr<UpdateDialogs> dialogs_;
    std::shared_ptr<PcMP200AppBTUpdate> router_;
    bool started_ = false;
    bool isProcessingData_ = false;
    bool isStatusUpdateFile_ = false;
    bool isUpdateSuccess_ = false;
    bool finished_ = false;
    bool awaitingInit_ = false;
    bool awaitingAck_ = false;
    int totalFileNum_ = 0;
    int processingFileNo_ = 0;
    int resends_ = 0;
    qint64 beganAtMs_ = 0;
    QString processingFileVersion_;
    std::shared_ptr<PcBluetoothJSONSendMP200Data::SendFileData> sendState_;
    QTimer* readerLimit_ = nullptr;
    // The wait for the reader: to come online, or to tell who it is.
    QTimer* connectLimit_ = nullptr;
    std::vector<QPointer<QTimer>> pending_;
};

} // namespace zorv
