#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

class PsNetworkWaitingIndicator;
class PsNetworkProgressBar;

// Owns the life of the waiting overlay on the root scene changer: pushes at
// most one, pops it, and runs callbacks once it is really gone.
//
// Callers hand gateway replies over through closeIndicatorWhenShown, so a
// callback is never dropped: callbacks waiting at the same time all run, in
// the order they were given, and a new overlay that interrupts the wait
// hands them on at the next turn of the main loop (the old overlay is gone
// by then, which is all they wait for).
class PpNetworkIndicatorManager : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    static PpNetworkIndicatorManager& instance();

    static constexpr int waitingIntervalMs = 200;
    static constexpr int retryTicks = 20;

    std::shared_ptr<PsNetworkWaitingIndicator> showIndicator(std::optional<QColor> background);
    void closeIndicator(Callback completion);
    void closeIndicatorWhenShown(Callback callback);
    // One check of the close-wait (the timer's action).
    void waitingForClosingNetworkIndicator();

    bool isWaiting() const { return waitingTimer_.isActive(); }
    int waitcount() const { return waitcount_; }
    const QTimer& waitingTimer() const { return waitingTimer_; }
    size_t pendingCallbacks() const { return didCloseBlocks_.size(); }

private:
    PpNetworkIndicatorManager();
    void finishWaiting();

    std::vector<Callback> didCloseBlocks_;
    QTimer waitingTimer_;
    int waitcount_ = retryTicks;
};

std::shared_ptr<PsNetworkWaitingIndicator>
showNetworkIndicator(std::optional<QColor> background = {});
std::shared_ptr<PsNetworkProgressBar> showNetworkProgressBar();
void closeNetworkIndicator(std::function<void()> completion = {});
void closeNetworkIndicatorWhenShown(std::function<void()> callback);
// Lets the gateway client show and close these overlays. Runs once.
void installNetworkIndicatorIntoGateway();

} // namespace zorv
