#pragma once

#include "entities/PmRefundEntity.h"
#include "platform/foundation/Observable.h"

namespace zorv {

// The process-wide refund state that the public refund operation resets at its
// start and observes while it runs.
class PmSdkRefundEntity : public PmRefundEntity {
    ZORV_ENTITY(PmSdkRefundEntity)
public:
    static PmSdkRefundEntity& instance();

    // A progress text ("success", "Fail", "Cancel", "doing", "idle"); every
    // write is announced, an unchanged one included.
    Observable<QString> sdkRefundStatus;
    // When not empty, reported in preference to the gateway's result code.
    QString sdkErrorCode;

    PmSdkRefundEntity();

    // Back to "idle" (announced), no error code, no reply status, no order,
    // and no card data of an earlier refund.
    void startRefund();
    // Takes the reply's status, order and card summary; without a reply
    // records the connection error "1006" and nothing else.
    void copyForResultParameterWithEntity(const PmRefundEntity* entity);
};

} // namespace zorv
