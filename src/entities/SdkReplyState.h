#pragma once

#include "model/SdkPaymentProgress.h"
#include "platform/foundation/Observable.h"

#include <QString>

namespace zorv::SdkReplyState {

// The start of an operation on a shared reply state: "idle" announced to the
// observers, no error code, and the last reply's status, order and card data
// (`cardFields`) gone.
template <typename Reply, std::size_t N>
void start(Reply& state, Observable<QString>& progress, QString& errorCode,
           QString Reply::*const (&cardFields)[N]) {
    progress = SdkPaymentProgresses::rawValue(SdkPaymentProgress::Idle);
    errorCode.clear();
    state.status.clear();
    state.resultCode.clear();
    state.message.clear();
    state.orderID.clear();
    for (QString Reply::*field : cardFields)
        (state.*field).clear();
}

// Passes `fields` of `reply` on to the state, in order; without a reply the
// state records the connection error "1006" and nothing else.
template <typename Reply, std::size_t N>
void copy(Reply& state, QString& errorCode, const Reply* reply,
          QString Reply::*const (&fields)[N]) {
    if (!reply) {
        errorCode = QStringLiteral("1006");
        return;
    }
    for (QString Reply::*field : fields)
        state.*field = reply->*field;
}

} // namespace zorv::SdkReplyState
