#include "update/scene/PsCardReaderAppBTUpdate.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/HostedWindow.h"
#include "scenes/framework/ActivityIndicatorView.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpNetworkIndicatorManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/PsNetworkWaitingIndicator.h"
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
        // An alert over the wait tells what is waited for: the spinner goes
        // into its card, where it reads as part of it, not below it.
        const auto waiting = indicator_.lock();
        const auto alert = PcAlertControllerManager::instance().alertView();
        if (!waiting || !alert)
            return;
        auto* spinner = new ActivityIndicatorView;
        spinner->setObjectName(QStringLiteral("alertSpinner"));
        spinner->setFixedSize(kSpinnerSide, kSpinnerSide);
        spinner->startAnimating();
        alert->setAccessoryView(spinner);
        if (waiting->indicatorBaseView)
            waiting->indicatorBaseView->hide();
    }
    void setAlertMessage(const QString& message) override {
        PpAlertViewController::setAlertMessage(message);
    }
    bool isShowingAlert() const override { return PcAlertControllerManager::isShowingAlert(); }
    void dismissAlert() override { PpAlertViewController::dismissAlert(); }
    void showIndicator() override { indicator_ = showNetworkIndicator(); }
    void closeIndicator(Action then) override {
        indicator_.reset();
        closeNetworkIndicator(std::move(then));
    }
    void setInputEnabled(bool enabled) override {
        if (auto* app = PsApplicationViewController::current())
            app->setInputEnabled(enabled);
    }

private:
    static constexpr int kSpinnerSide = 36;
    QPointer<PsCardReaderAppBTUpdate> scene_;
    // The wait on screen, while it is.
    std::weak_ptr<PsNetworkWaitingIndicator> indicator_;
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
