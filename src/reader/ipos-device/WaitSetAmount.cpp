/*
 * Lets a trade run sleep until another thread confirms or cancels the amount, the two meeting in
 * one mutex-guarded state whose changes signal the condition.
 */
#include "reader/ipos-device/WaitSetAmount.h"

namespace zorv::ipos {

bool WaitSetAmount::waitSetAmountState(qint64 limitMs, const std::function<bool()>& stopped) {
    {
        std::lock_guard guard(mutex_);
        if (state_ == State::SetAmount)
            return true;
        // Overwrites a cancel left by an earlier teardown, which would otherwise end this wait at
        // once.
        state_ = State::WaitingAmount;
    }
    // Called with the mutex free, so a listener may confirm from inside the callback; the
    // predicate below sees an answer given before the wait starts.
    esc->onRequestSetAmount();
    std::unique_lock lock(mutex_);
    esc->timing().clock->waitFor(lock, cv_, limitMs, [&] {
        return state_ != State::WaitingAmount || (stopped && stopped());
    });
    if (state_ != State::SetAmount)
        return false;
    // Uses up the confirmation, so the next trade asks again.
    state_ = State::WaitingAmount;
    return true;
}

void WaitSetAmount::confirmWaitSetAmount() {
    setOnWaitSetAmountState(State::SetAmount);
}

void WaitSetAmount::cancelWaitSetAmount() {
    setOnWaitSetAmountState(State::CancelAmount);
}

WaitSetAmount::State WaitSetAmount::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

QString WaitSetAmount::onWaitSetAmountState() const {
    switch (state()) {
    case State::SetAmount:
        return QStringLiteral("SET_AMOUNT");
    case State::CancelAmount:
        return QStringLiteral("CANCEL_AMOUNT");
    case State::WaitingAmount:
        break;
    }
    return QStringLiteral("WAITING_AMOUNT");
}

void WaitSetAmount::setOnWaitSetAmountState(State state) {
    {
        std::lock_guard guard(mutex_);
        state_ = state;
    }
    cv_.notify_all();
}

} // namespace zorv::ipos
