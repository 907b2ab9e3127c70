#pragma once

#include "api/ZorvOperation.h"
#include "scenes/framework/PcSdkSceneController.h"

namespace zorv {

// Gives the money of one order back: one refund request to the gateway, no
// screen. Its failure answers carry nothing of the payment session.
class ZorvRefund : public PcSdkSceneController, public ZorvRequestOperation {
    Q_OBJECT
public:
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;
    void finishWithFailure(const QString& resultCode) override;
    void finishWithFailureMessage(const QString& errorCode,
                                  const std::optional<QString>& resultCode,
                                  const QString& message) override;
};

} // namespace zorv
