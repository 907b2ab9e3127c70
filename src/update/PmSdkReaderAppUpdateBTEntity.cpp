/*
 * Keeps the state of a reader application update in one process-wide record, which the static
 * setters write. startBTUpdate() puts it back to its starting values, the two settings included,
 * so a caller's own progressDialog and timeOutSec must be set after it. The failure setters fill
 * in their details before the status.
 */
#include "update/PmSdkReaderAppUpdateBTEntity.h"

namespace zorv {

PmSdkReaderAppUpdateBTEntity& PmSdkReaderAppUpdateBTEntity::instance() {
    static PmSdkReaderAppUpdateBTEntity record;
    return record;
}

void PmSdkReaderAppUpdateBTEntity::startBTUpdate() {
    sdkBTUpdateStatus = QStringLiteral("idle");
    sdkErrorCode.clear();
    resultCode.clear();
    readerErrorData.clear();
    progressDialog = false;
    timeOutSec = 0;
}

void PmSdkReaderAppUpdateBTEntity::setStatusCancel() {
    instance().sdkBTUpdateStatus = QStringLiteral("Cancel");
}

void PmSdkReaderAppUpdateBTEntity::setStatusFail(const QString& errorCode) {
    instance().sdkErrorCode = errorCode;
    instance().sdkBTUpdateStatus = QStringLiteral("Fail");
}

void PmSdkReaderAppUpdateBTEntity::setStatusSuccess() {
    instance().sdkBTUpdateStatus = QStringLiteral("success");
}

void PmSdkReaderAppUpdateBTEntity::setStatusFailWith(const QString& errorCode,
                                                     const QString& errorMessage,
                                                     const QString& resultCode) {
    // Replaces the whole map, so no entry of an earlier failure survives; sdkErrorCode and the
    // record's own resultCode keep their values.
    instance().readerErrorData = {{QStringLiteral("errorCode"), errorCode},
                                  {QStringLiteral("errorMessage"), errorMessage},
                                  {QStringLiteral("resultCode"), resultCode}};
    instance().sdkBTUpdateStatus = QStringLiteral("Fail");
}

} // namespace zorv
