#include "scenes/framework/PcUnattendedScreen.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HostedWindow.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/PsPaymentSceneBase.h"
#include "scenes/framework/PsResultBase.h"

namespace zorv {

namespace {

// The button a person leaving would press: the cancel one, else the first.
Button* wayOut(const AlertController& alert) {
    const auto& actions = alert.actions();
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i].style == AlertActionStyle::Cancel)
            chosen = i;
    const QString name = QStringLiteral("alertButton%1").arg(chosen);
    for (Button* button : alert.buttons())
        if (button->objectName() == name)
            return button;
    return nullptr;
}

// The payment of the flow waits on money it asked the gateway for: the
// answer, or the inquiry's alerts, come first.
bool moneyUnsettled(const BcSceneChangerController& changer) {
    bool unsettled = false;
    changer.forEachScene([&unsettled](BsSceneBase* scene) {
        if (auto* payment = qobject_cast<PsPaymentSceneBase*>(scene)) {
            const PaymentLedger::Money money = payment->ledger().money();
            unsettled = unsettled || money == PaymentLedger::Money::Out ||
                        money == PaymentLedger::Money::InDoubt;
        }
    });
    return unsettled;
}

} // namespace

PcUnattendedScreen::PcUnattendedScreen() {
    connect(&timer_, &QTimer::timeout, this, &PcUnattendedScreen::look);
    timer_.start(lookIntervalMs);
}

void PcUnattendedScreen::hostLeft() {
    // A payment that ends itself goes on doing so; one a person took further
    // after an earlier take-back may have its money out by now.
    if (PsApplicationViewController* container = PsApplicationViewController::current())
        paymentEndsItself_ = container->abandonTransaction() || paymentEndsItself_;
}

bool PcUnattendedScreen::nobodyAtScreen() {
    const auto* hosted = qobject_cast<const HostedWindow*>(Application::shared().window());
    return hosted && !hosted->host();
}

void PcUnattendedScreen::look() {
    // Handed over to a host again, the screens have a person to act.
    if (!nobodyAtScreen())
        return;
    if (Animator::runningCount() > 0 || Application::shared().isIgnoringInteractionEvents()) {
        settledLooks_ = 0;
        return;
    }
    // Settled on two looks in a row, as a person would see it.
    if (++settledLooks_ < 2)
        return;
    settledLooks_ = 0;
    if (const auto alert = PcAlertControllerManager::instance().alertView()) {
        if (Button* button = wayOut(*alert)) {
            zlog(LogArea::Scene) << "nobody at the screen: answering the alert with"
                                 << button->text();
            // The scene under it may wait on a person again afterwards.
            leftScene_ = nullptr;
            button->click();
        }
        return;
    }
    BcSceneChangerController* changer = currentSceneChanger();
    auto* scene =
        qobject_cast<PsPaymentSceneBase*>(changer ? changer->activeSceneViewController() : nullptr);
    if (!scene || scene == leftScene_ || moneyUnsettled(*changer))
        return;
    if (paymentEndsItself_ && !qobject_cast<PsResultBase*>(scene))
        return;
    leftScene_ = scene;
    zlog(LogArea::Scene) << "nobody at the screen: leaving" << scene->metaObject()->className();
    scene->leaveUnattended();
}

} // namespace zorv
