#include "scenes/framework/PpAlertViewController.h"

#include "model/PcLanguageManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcSdkSceneController.h"

#include <QPointer>

namespace zorv {

namespace {

// The controller to present from: the key window's root, then down the chain
// of presented controllers that are not on their way out.
ViewController* presentingController() {
    Window* key = Application::shared().keyWindow();
    ViewController* current = key ? key->rootViewController() : nullptr;
    while (current && current->presentedViewController() &&
           !current->presentedViewController()->isBeingDismissed())
        current = current->presentedViewController();
    return current;
}

// Every button runs the caller's handler, then forgets the remembered alert.
AlertAction action(const QString& title, AlertActionStyle style,
                   PpAlertViewController::Handler handler) {
    return {title, style, [handler = std::move(handler)] {
                if (handler)
                    handler();
                PcAlertControllerManager::instance().setAlertView(nullptr);
            }};
}

void present(const std::shared_ptr<AlertController>& alert) {
    ViewController* from = presentingController();
    if (!from) {
        zlog(LogArea::Ui) << "alert not shown: no key window with a root view controller";
        return;
    }
    from->presentViewController(alert, true);
    PcAlertControllerManager::instance().setCurrentAlert(alert);
}

Clock* replaceClockSet = nullptr;

void endPauseLater() {
    mainAfter(PpAlertViewController::suspensionMs,
              [] { PcAlertControllerManager::instance().endAlertPause(); });
}

} // namespace

Clock& PpAlertViewController::replaceClock() {
    return replaceClockSet ? *replaceClockSet : Clock::system();
}

void PpAlertViewController::setReplaceClock(Clock* clock) {
    replaceClockSet = clock;
}

void PpAlertViewController::setAlertMessage(const QString& message) {
    PcAlertControllerManager::instance().setMessage(message);
}

bool PpAlertViewController::dismissAlert() {
    return PcAlertControllerManager::instance().dismissCurrentAlert();
}

void PpAlertViewController::showMessage(const QString& message) {
    showAlert(std::nullopt, message, nullptr, localizedString(QStringLiteral("kq_t_006")));
}

void PpAlertViewController::showMessageWithButton(const QString& message,
                                                  const QString& buttonTitle) {
    showAlert(std::nullopt, message, nullptr, buttonTitle);
}

void PpAlertViewController::showAlert(Text title, Text message, Handler handler,
                                      const QString& buttonTitle, std::function<bool()> due) {
    if (PcAlertControllerManager::instance().dismissCurrentAlert()) {
        // An operation that has answered shows nothing more: its host may
        // have handed over the window to what comes next.
        const QPointer<PcSdkSceneController> owner = PcSdkSceneController::current();
        mainAfter(replaceClock(), replaceDelayMs,
                  [owned = !owner.isNull(), owner, title, message, handler, buttonTitle,
                   due = std::move(due)] {
                      if (owned && (!owner || owner->hasFinished())) {
                          zlog(LogArea::Ui) << "alert dropped: its operation has ended";
                          return;
                      }
                      if (due && !due()) {
                          zlog(LogArea::Ui) << "alert dropped: what it tells no longer holds";
                          return;
                      }
                      presentAlert(title, message, handler, buttonTitle);
                  });
        return;
    }
    presentAlert(std::move(title), std::move(message), std::move(handler), buttonTitle);
}

void PpAlertViewController::presentAlert(Text title, Text message, Handler handler,
                                         const QString& buttonTitle) {
    if (auto shown = PcAlertControllerManager::instance().alertView();
        shown && shown->message() == message && shown->title() == title)
        return;
    PcAlertControllerManager::instance().beginAlertPause();
    auto alert =
        AlertController::make(std::move(title), std::move(message), AlertControllerStyle::Alert);
    alert->addAction(action(buttonTitle, AlertActionStyle::Default, std::move(handler)));
    present(alert);
    endPauseLater();
}

void PpAlertViewController::showConfirm(Text title, Text message, const QString& firstTitle,
                                        Handler firstHandler, const QString& secondTitle,
                                        Handler secondHandler) {
    PcAlertControllerManager::instance().beginAlertPause();
    presentConfirm(std::move(title), std::move(message), firstTitle, std::move(firstHandler),
                   secondTitle, std::move(secondHandler));
    endPauseLater();
}

void PpAlertViewController::presentConfirm(Text title, Text message, const QString& firstTitle,
                                           Handler firstHandler, const QString& secondTitle,
                                           Handler secondHandler) {
    auto alert =
        AlertController::make(std::move(title), std::move(message), AlertControllerStyle::Alert);
    alert->addAction(action(secondTitle, AlertActionStyle::Cancel, std::move(secondHandler)));
    alert->addAction(action(firstTitle, AlertActionStyle::Default, std::move(firstHandler)));
    present(alert);
}

} // namespace zorv
