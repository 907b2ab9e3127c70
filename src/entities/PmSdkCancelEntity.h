#pragma once

#include "entities/PmCancelEntity.h"
#include "platform/foundation/Observable.h"

namespace zorv {

// The process-wide cancel state that the public cancel operation resets at its
// start and observes while it runs.
class PmSdkCancelEntity : public PmCancelEntity {
    ZORV_ENTITY(PmSdkCancelEntity)
public:
    static PmSdkCancelEntity& instance();

    // A progress text ("success", "Fail", "Cancel", "doing", "idle"); every
    // write is announced, an unchanged one included.
    Observable<QString> sdkCancelStatus;
    // When not empty, reported in preference to the gateway's result code.
    QString sdkErrorCode;

    PmSdkCancelEntity();

    // Back to "idle" (announced), no error code, no reply status, no order,
    // and no card data of an earlier cancel.
    void startCancel();
    // Takes the reply's status, order and card summary (not the expiry);
    // without a reply records the connection error "1006" and nothing else.
    void copyForResultParameterWithEntity(const PmCancelEntity* entity);
};

} // namespace zorv
