#pragma once

#include "reader/ipos-device/IPosFacade.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zorv::ipos {

// The hand-over through which a trade waits for the application's amount.
// The application's answer wakes the waiting run at once.
class WaitSetAmount {
public:
    enum class State { WaitingAmount, SetAmount, CancelAmount };

    explicit WaitSetAmount(IPosFacade* esc) : esc(esc) {}

    // True when the amount is confirmed: at once when it was confirmed before
    // the trade began, otherwise after asking for it. False when it was
    // cancelled, when `limitMs` passed without an answer, or when `stopped`
    // holds (a stop that came before the wait began is not lost).
    bool waitSetAmountState(qint64 limitMs, const std::function<bool()>& stopped = {});
    void confirmWaitSetAmount();
    void cancelWaitSetAmount();

    State state() const;
    // "WAITING_AMOUNT", "SET_AMOUNT" or "CANCEL_AMOUNT".
    QString onWaitSetAmountState() const;
    void setOnWaitSetAmountState(State state);

private:
    IPosFacade* esc;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    State state_ = State::WaitingAmount;
};

} // namespace zorv::ipos
