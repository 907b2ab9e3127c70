#include "scenes/framework/EndingAlertHold.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertController.h"

namespace zorv {

EndingAlertHold& EndingAlertHold::instance() {
    // Never destroyed: an alert outliving the process's statics still tells
    // it that it has gone.
    static EndingAlertHold* hold = new EndingAlertHold;
    return *hold;
}

bool EndingAlertHold::holds() const {
    for (const auto& [coming, carries] : comingUp_)
        if (!carries || carries())
            return true;
    // Presented until its dismissal has ended; a tap dismisses it before its
    // button runs.
    const std::shared_ptr<AlertController> alert = alert_.lock();
    return alert && alert->presentingViewController() && (!carries_ || carries_());
}

int EndingAlertHold::comingUp(std::function<bool()> carries) {
    comingUp_.emplace(++lastComing_, std::move(carries));
    return lastComing_;
}

void EndingAlertHold::arrived(int coming) {
    comingUp_.erase(coming);
}

void EndingAlertHold::shown(const std::shared_ptr<AlertController>& alert,
                            std::function<bool()> carries) {
    if (alert && alert->presentingViewController()) {
        alert_ = alert;
        carries_ = std::move(carries);
        // However it goes (its button, or dismissed with its operation's
        // screens), what waits behind it is asked for again.
        QObject::connect(alert.get(), &QObject::destroyed,
                         [] { instance().askWaitingAgainLater(); });
    }
    askWaitingAgainLater();
}

void EndingAlertHold::buttonRan(const AlertController* alert) {
    if (alert && alert == alert_.lock().get()) {
        alert_.reset();
        carries_ = nullptr;
    }
    askWaitingAgainLater();
}

void EndingAlertHold::waitBehind(std::function<void()> askAgain) {
    zlog(LogArea::Ui) << "alert waits behind the payment's ending on screen";
    waiting_.push_back(std::move(askAgain));
    askWaitingAgainLater();
}

void EndingAlertHold::askWaitingAgainLater() {
    if (waiting_.empty() || std::exchange(askScheduled_, true))
        return;
    mainAsync([] {
        instance().askScheduled_ = false;
        instance().askWaitingAgain();
    });
}

void EndingAlertHold::askWaitingAgain() {
    // An alert asked for again may be an ending one that holds once more:
    // the rest wait behind it in turn.
    while (!holds() && !waiting_.empty()) {
        const std::function<void()> askAgain = std::move(waiting_.front());
        waiting_.pop_front();
        askAgain();
    }
}

} // namespace zorv
