#include "scenes/framework/PpAlertViewController.h"

#include "model/PcLanguageManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "scenes/framework/EndingAlertHold.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcSdkSceneController.h"

#include <QPointer>

namespace zorv {

namespace {

using Handler = PpAlertViewController::Handler;
using Text = PpAlertViewController::Text;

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

// Every button runs the caller's handler, then forgets the remembered alert;
// an ending alert's button lets what waits behind it be asked for again.
AlertAction action(const QString& title, AlertActionStyle style, Handler handler,
                   std::weak_ptr<AlertController> of) {
    return {title, style, [handler = std::move(handler), of = std::move(of)] {
                if (handler)
                    handler();
                PcAlertControllerManager::instance().setAlertView(nullptr);
                EndingAlertHold::instance().buttonRan(of.lock().get());
            }};
}

bool present(const std::shared_ptr<AlertController>& alert) {
    ViewController* from = presentingController();
    if (!from) {
        zlog(LogArea::Ui) << "alert not shown: no key window with a root view controller";
        return false;
    }
    from->presentViewController(alert, true);
    PcAlertControllerManager::instance().setCurrentAlert(alert);
    return true;
}

Clock* replaceClockSet = nullptr;
// Alerts asked for in place of another, waiting out the replacement's delay.
int alertsOnTheirWay = 0;

void endPauseLater() {
    mainAfter(PpAlertViewController::suspensionMs,
              [] { PcAlertControllerManager::instance().endAlertPause(); });
}

// One alert or confirmation as asked for, kept whole while it waits.
struct AlertAsk {
    Text title;
    Text message;
    // An alert's one button; a confirmation's default one.
    QString buttonTitle;
    Handler handler;
    // A confirmation's cancel button.
    bool confirm = false;
    QString cancelTitle;
    Handler cancelHandler;
    // The button is the payment's ending; it is the ending's while `carries`
    // holds (where given).
    bool ending = false;
    std::function<bool()> carries;
    // Whether what it tells still holds (where given).
    std::function<bool()> due;
};

AlertAsk oneButton(Text title, Text message, Handler handler, const QString& buttonTitle) {
    AlertAsk ask;
    ask.title = std::move(title);
    ask.message = std::move(message);
    ask.buttonTitle = buttonTitle;
    ask.handler = std::move(handler);
    return ask;
}

// A confirmation: its default button `first`, its cancel button `second`.
AlertAsk twoButtons(Text title, Text message, const QString& firstTitle, Handler firstHandler,
                    const QString& secondTitle, Handler secondHandler) {
    AlertAsk ask =
        oneButton(std::move(title), std::move(message), std::move(firstHandler), firstTitle);
    ask.confirm = true;
    ask.cancelTitle = secondTitle;
    ask.cancelHandler = std::move(secondHandler);
    return ask;
}

// The operation an alert belongs to: the one showing screens as it was
// asked for. An operation that has answered shows nothing more: its host may
// have handed over the window to what comes next.
struct AlertOwner {
    QPointer<PcSdkSceneController> operation;
    bool owned = false;

    static AlertOwner now() {
        PcSdkSceneController* current = PcSdkSceneController::current();
        return {current, current != nullptr};
    }
    bool hasAnswered() const { return owned && (!operation || operation->hasFinished()); }
};

// Whether an alert asked for earlier still comes up now.
bool stillDue(const AlertOwner& owner, const AlertAsk& ask) {
    if (owner.hasAnswered()) {
        zlog(LogArea::Ui) << "alert dropped: its operation has ended";
        return false;
    }
    if (ask.due && !ask.due()) {
        zlog(LogArea::Ui) << "alert dropped: what it tells no longer holds";
        return false;
    }
    return true;
}

// Presents at once over whatever is up; null when nothing was presented (the
// same alert already up, or no window).
std::shared_ptr<AlertController> presentAsked(const AlertAsk& ask) {
    auto& manager = PcAlertControllerManager::instance();
    if (!ask.confirm)
        if (auto shown = manager.alertView();
            shown && shown->message() == ask.message && shown->title() == ask.title)
            return nullptr;
    manager.beginAlertPause();
    auto alert = AlertController::make(ask.title, ask.message, AlertControllerStyle::Alert);
    if (ask.confirm)
        alert->addAction(
            action(ask.cancelTitle, AlertActionStyle::Cancel, ask.cancelHandler, alert));
    alert->addAction(action(ask.buttonTitle, AlertActionStyle::Default, ask.handler, alert));
    const bool shown = present(alert);
    endPauseLater();
    return shown ? alert : nullptr;
}

void askFor(const AlertAsk& ask);

void waitBehindEnding(const AlertAsk& ask) {
    EndingAlertHold::instance().waitBehind([ask, owner = AlertOwner::now()] {
        if (stillDue(owner, ask))
            askFor(ask);
    });
}

// In place of the alert just dismissed, a moment later.
void replaceLater(const AlertAsk& ask) {
    auto& hold = EndingAlertHold::instance();
    ++alertsOnTheirWay;
    const int coming = ask.ending ? hold.comingUp(ask.carries) : 0;
    mainAfter(PpAlertViewController::replaceClock(), PpAlertViewController::replaceDelayMs,
              [ask, coming, owner = AlertOwner::now()] {
                  --alertsOnTheirWay;
                  auto& hold = EndingAlertHold::instance();
                  if (ask.ending)
                      hold.arrived(coming);
                  if (!stillDue(owner, ask)) {
                      if (ask.ending)
                          hold.shown(nullptr, {});
                      return;
                  }
                  // An ending alert came up meanwhile: over it this would
                  // hide its ending from whoever answers the alert on top.
                  if (hold.holds())
                      return waitBehindEnding(ask);
                  const auto alert = presentAsked(ask);
                  if (ask.ending)
                      hold.shown(alert, ask.carries);
              });
}

// The one road of every alert and confirmation asked for.
void askFor(const AlertAsk& ask) {
    auto& hold = EndingAlertHold::instance();
    if (hold.holds())
        return waitBehindEnding(ask);
    // A confirmation comes up at once over whatever is up; an alert in place
    // of the one on screen.
    if (!ask.confirm && PcAlertControllerManager::instance().dismissCurrentAlert())
        return replaceLater(ask);
    const auto alert = presentAsked(ask);
    if (ask.ending)
        hold.shown(alert, ask.carries);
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
    AlertAsk ask = oneButton(std::move(title), std::move(message), std::move(handler), buttonTitle);
    ask.due = std::move(due);
    askFor(ask);
}

void PpAlertViewController::showEndingAlert(Text title, Text message, Handler handler,
                                            const QString& buttonTitle,
                                            std::function<bool()> carries,
                                            std::function<bool()> due) {
    AlertAsk ask = oneButton(std::move(title), std::move(message), std::move(handler), buttonTitle);
    ask.ending = true;
    ask.carries = std::move(carries);
    ask.due = std::move(due);
    askFor(ask);
}

void PpAlertViewController::presentAlert(Text title, Text message, Handler handler,
                                         const QString& buttonTitle) {
    presentAsked(oneButton(std::move(title), std::move(message), std::move(handler), buttonTitle));
}

void PpAlertViewController::showConfirm(Text title, Text message, const QString& firstTitle,
                                        Handler firstHandler, const QString& secondTitle,
                                        Handler secondHandler) {
    askFor(twoButtons(std::move(title), std::move(message), firstTitle, std::move(firstHandler),
                      secondTitle, std::move(secondHandler)));
}

void PpAlertViewController::showEndingConfirm(Text title, Text message, const QString& firstTitle,
                                              Handler firstHandler, const QString& secondTitle,
                                              Handler secondHandler) {
    AlertAsk ask = twoButtons(std::move(title), std::move(message), firstTitle,
                              std::move(firstHandler), secondTitle, std::move(secondHandler));
    ask.ending = true;
    askFor(ask);
}

void PpAlertViewController::presentConfirm(Text title, Text message, const QString& firstTitle,
                                           Handler firstHandler, const QString& secondTitle,
                                           Handler secondHandler) {
    auto alert =
        AlertController::make(std::move(title), std::move(message), AlertControllerStyle::Alert);
    alert->addAction(
        action(secondTitle, AlertActionStyle::Cancel, std::move(secondHandler), alert));
    alert->addAction(action(firstTitle, AlertActionStyle::Default, std::move(firstHandler), alert));
    present(alert);
}

bool PpAlertViewController::alertComingUp() {
    return alertsOnTheirWay > 0;
}

bool PpAlertViewController::endingHolds() {
    return EndingAlertHold::instance().holds();
}

} // namespace zorv
