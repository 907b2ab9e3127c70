#include "update/scene/PsCardReaderAppBTUpdate.h"

#include "platform/ui/HostedWindow.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "update/PmSdkReaderAppUpdateBTEntity.h"
#include "update/ReaderAppUpdateFlow.h"

#include <QPointer>

namespace zorv {

namespace {
// The flow's dialogs as the library's alerts and overlays.
class SceneDialogs : public UpdateDialogs {
public:
    explicit SceneDialogs(PsCardReaderAppBTUpdate* scene) : scene_(scene) {}

    void showAlert(const QString& title, const QString& message, const QString& button,
                   Action action) override {
        PpAlertViewController::presentAlert(title.isNull() ? std::nullopt
                                                           : std::optional<QString>(title),
                                            message, std::move(action), button);
    }
    void setAlertMessage(const QString& message) override {
        PpAlertViewController::setAlertMessage(message);
    }
    bool isShowingAlert() const override { return PcAlertControllerManager::isShowingAlert(); }
    void dismissAlert() override { PpAlertViewController::dismissAlert(); }
    void showIndicator() override { showNetworkIndicator(); }
    void closeIndicator(Action then) override { closeNetworkIndicator(std::move(then)); }
    void setInputEnabled(bool enabled) override {
        if (auto* app = PsApplicationViewController::current())
            app->setInputEnabled(enabled);
    }

private:
    QPointer<PsCardReaderAppBTUpdate> scene_;
};
} // namespace

PsCardReaderAppBTUpdate::PsCardReaderAppBTUpdate()
    : BsSceneBase(QStringLiteral("PsCardReaderAppBTUpdate")) {}

PsCardReaderAppBTUpdate::~PsCardReaderAppBTUpdate() = default;

void PsCardReaderAppBTUpdate::viewDidLoad() {
    BsSceneBase::viewDidLoad();
    // It draws nothing of its own: the host's screen stays in sight around
    // and behind the indicator and the alerts.
    HostedWindow::markSeeThrough(view());
    const bool dialogs = PmSdkReaderAppUpdateBTEntity::instance().progressDialog;
    flow_ = ReaderAppUpdateFlow::make(dialogs ? std::make_shared<SceneDialogs>(this) : nullptr);
    flow_->begin();
}

} // namespace zorv
