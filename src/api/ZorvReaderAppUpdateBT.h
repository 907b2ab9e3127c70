#pragma once

#include "api/ZorvOperation.h"
#include "platform/foundation/Observable.h"
#include "scenes/framework/PcSdkSceneController.h"

namespace zorv {

// Puts new software on the attached MP200: checks the call's two settings,
// shows the update scene over the host's screen and answers once the update
// has written its outcome.
class ZorvReaderAppUpdateBT : public PcSdkSceneController, public ZorvRequestOperation {
    Q_OBJECT
public:
    static constexpr const char* PROGRESS_DIALOG_HIDE = "0";
    static constexpr const char* PROGRESS_DIALOG_DISPLAY = "1";
    static constexpr const char* BT_CONNECT_TIMEOUT_DEFAULT = "60";

    ~ZorvReaderAppUpdateBT() override;
    void start(const ZorvRequestDictionary& requestParams, ZorvCompletion complete) override;

    // An update has started and not yet written its outcome: it holds the
    // reader until then.
    static bool underWay();

    // Half-width digits only, at most three: 0 to 999 seconds.
    static std::optional<int> parseTimeout(const QString& text);

protected:
    // An update is no payment: its answer names no payment's order.
    bool answersNameThePaymentOrder() const override { return false; }

private:
    void updateStatusChanged(const QString& status);
    void finishWithUpdateSuccess();
    void finishWithUpdateError();

    Subscription observer_;
};

} // namespace zorv
