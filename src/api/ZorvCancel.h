#pragma once

#include "api/ZorvOperation.h"
#include "scenes/framework/PcSdkSceneController.h"

namespace zorv {

class PmTransactionOrderInfo;

// Cancels one order: one cancel request to the gateway, no screen. Its
// failure answers carry nothing of the payment session.
class ZorvCancel : public PcSdkSceneController, public ZorvRequestOperation {
    Q_OBJECT
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
    void checkParams(const ZorvRequestDictionary& requestParams);
    void sendCancelRequest(const PmTransactionOrderInfo& order);
    void finishWithFailure(const QString& resultCode) override;
    void finishWithFailureMessage(const QString& errorCode,
                                  const std::optional<QString>& resultCode,
                                  const QString& message) override;
};

} // namespace zorv
