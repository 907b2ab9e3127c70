#pragma once

#include "platform/foundation/Observable.h"

#include <QMap>
#include <QString>

namespace zorv {

// The one record of a reader application update: the call's two settings,
// and its outcome. Writers of a failure fill the failure fields first and
// set the status last, since observers read them on the status change.
class PmSdkReaderAppUpdateBTEntity {
public:
    static PmSdkReaderAppUpdateBTEntity& instance();

    Observable<QString> sdkBTUpdateStatus{QStringLiteral("idle")};
    QString sdkErrorCode;
    QString resultCode;
    // Keys "errorCode", "errorMessage", "resultCode".
    QMap<QString, QString> readerErrorData;
    bool progressDialog = false;
    int timeOutSec = 0;

    void startBTUpdate();
    static void setStatusCancel();
    static void setStatusFail(const QString& errorCode);
    static void setStatusSuccess();
    // Sets the status "Fail" after a whole error description.
    static void setStatusFailWith(const QString& errorCode, const QString& errorMessage,
                                  const QString& resultCode);

private:
    PmSdkReaderAppUpdateBTEntity() = default;
};

} // namespace zorv
