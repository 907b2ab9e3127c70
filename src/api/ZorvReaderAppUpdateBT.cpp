/*
 * Runs a Bluetooth update of the reader application and answers the host from a shared status
 * record. start() prepares the record, subscribes to its status, checks the parameters and
 * presents the update scene. Status changes then arrive in updateStatusChanged(), which picks the
 * success, failure or cancel answer. The file-level pointer marks which operation owns the record,
 * so a second call is refused while an update is under way.
 */
#include "api/ZorvReaderAppUpdateBT.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "update/PmSdkReaderAppUpdateBTEntity.h"
#include "update/scene/PsCardReaderAppBTUpdate.h"

#include <QPointer>

namespace zorv {

namespace {
using Record = PmSdkReaderAppUpdateBTEntity;
// The update that owns the status record, if any.
ZorvReaderAppUpdateBT* running = nullptr;
} // namespace

ZorvReaderAppUpdateBT::~ZorvReaderAppUpdateBT() {
    // Unsubscribing comes first, so the write of "idle" below is not delivered to an object being
    // destroyed.
    observer_.reset();
    // A call refused with 3802 is destroyed while the other update still runs. Resetting the
    // record here would wipe that update's status.
    if (running && running != this)
        return; // another call's update owns the record
    running = nullptr;
    // Nobody listens any more; the record is left ready for the next update.
    Record::instance().sdkBTUpdateStatus = QStringLiteral("idle");
}

// Turns false at the first status other than "idle", which can be well before the finished
// operation is freed.
bool ZorvReaderAppUpdateBT::underWay() {
    return running != nullptr;
}

// Accepts one to three ASCII digits: "0" gives 0 and "090" gives 90, while "1000" and "-5" give no
// value. The length limit keeps the result at 999 or below, so toInt() cannot overflow.
std::optional<int> ZorvReaderAppUpdateBT::parseTimeout(const QString& text) {
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

void ZorvReaderAppUpdateBT::start(const ZorvRequestDictionary& requestParams,
                                  ZorvCompletion complete) {
    setCompletionBlock(std::move(complete));
    if (running) {
        // The record belongs to the update under way; this call leaves it alone.
        finishWithErrorCode(QStringLiteral("3802"));
        return;
    }
    Record& record = Record::instance();
    // Preparing the record before subscribing keeps status changes made by the preparation from
    // being taken for this update's outcome.
    record.startBTUpdate();
    observer_ = record.sdkBTUpdateStatus.subscribe(
        [this](const QString& now, const QString&) { updateStatusChanged(now); });

    const auto dialog = requestParams.find(ZorvRequestParam::progressDialog());
    // Without the key, the record keeps the setting it has after startBTUpdate(), and that setting
    // decides whether the timeout below is read.
    if (dialog != requestParams.end()) {
        if (*dialog != QLatin1String(PROGRESS_DIALOG_HIDE) &&
            *dialog != QLatin1String(PROGRESS_DIALOG_DISPLAY)) {
            finishWithParameterError(ParameterErrorType::Invalid,
                                     &ZorvRequestParam::progressDialog(), 3306);
            return;
        }
        record.progressDialog = *dialog == QLatin1String(PROGRESS_DIALOG_DISPLAY);
    }
    // The timeout is read only when the dialogs are hidden, so a malformed one is not refused
    // while they are shown. A missing or empty value takes the default, which goes through the
    // same parser.
    if (!record.progressDialog) {
        QString timeout = requestParams.value(ZorvRequestParam::btConnectTimeout());
        if (timeout.isEmpty())
            timeout = QString::fromLatin1(BT_CONNECT_TIMEOUT_DEFAULT);
        const auto seconds = parseTimeout(timeout);
        if (!seconds) {
            finishWithParameterError(ParameterErrorType::Invalid,
                                     &ZorvRequestParam::btConnectTimeout(), 3307);
            return;
        }
        record.timeOutSec = *seconds;
    }
    // Ownership is taken only after the parameter checks, so a refused request does not block the
    // next call. It must also precede anything that can end the update, because
    // updateStatusChanged() is what clears it.
    running = this;
    if (record.progressDialog && !hasHostWindow()) {
        // Its dialogs would show nowhere, and the one that asks for the
        // reader would wait for ever: nobody is there to go on.
        zlog(LogArea::Api) << "no host window to show the update's dialogs on; cancelling";
        Record::setStatusCancel();
        return;
    }
    registerReaderCallbacks();
    presentEmbedded(std::make_shared<PsCardReaderAppBTUpdate>(), true);
}

void ZorvReaderAppUpdateBT::updateStatusChanged(const QString& status) {
    // Cleared before the answer is given, so a host that starts another update from its completion
    // is not turned away with 3802.
    if (status != QLatin1String("idle"))
        running = nullptr; // the next call may start its own update
    if (status == QLatin1String("success")) {
        closeScenes();
        // The answer waits until the scenes' closing has unwound, and the weak pointer covers this
        // object being freed in between.
        mainAsync([weak = QPointer<ZorvReaderAppUpdateBT>(this)] {
            if (weak)
                weak->finishWithUpdateSuccess();
        });
    } else if (status == QLatin1String("Fail")) {
        finishWithUpdateError();
    } else if (status == QLatin1String("Cancel")) {
        finishWithCancel();
    }
}

// Success goes through the driver's own finish only, so the host hears once.
void ZorvReaderAppUpdateBT::finishWithUpdateSuccess() {
    Response response;
    response.insert(ZorvResponseParam::status(), QStringLiteral("success"));
    response.insert(ZorvResponseParam::resultCode(), QString());
    finish(response);
}

void ZorvReaderAppUpdateBT::finishWithUpdateError() {
    const Record& record = Record::instance();
    // Error data from the reader takes precedence over the SDK's own code, which is used only when
    // that data is empty.
    if (!record.readerErrorData.isEmpty()) {
        Response response;
        response.insert(ZorvResponseParam::status(), QStringLiteral("failure"));
        const std::pair<const ZorvResponseParam&, QString> keys[] = {
            {ZorvResponseParam::errorCode(), QStringLiteral("errorCode")},
            {ZorvResponseParam::errorMessage(), QStringLiteral("errorMessage")},
            {ZorvResponseParam::resultCode(), QStringLiteral("resultCode")}};
        for (const auto& [param, key] : keys) {
            // A missing entry is sent as null instead of being left out, so the host finds all
            // three keys in a reader failure.
            const auto it = record.readerErrorData.find(key);
            response.insert(param, it == record.readerErrorData.end() ? ZorvResponseValue::null()
                                                                      : ZorvResponseValue(*it));
        }
        finish(response);
        return;
    }
    finishWithErrorCode(record.sdkErrorCode.isEmpty() ? QStringLiteral("1006")
                                                      : record.sdkErrorCode);
}

} // namespace zorv
