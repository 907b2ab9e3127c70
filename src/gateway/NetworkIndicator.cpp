/*
 * Forwards the overlay calls to one process-wide set of hooks and does without the overlay where a
 * hook is empty.
 */
#include "gateway/NetworkIndicator.h"

namespace zorv {

namespace {
NetworkIndicator::Hooks& installed() {
    // Created on first use, so install works even during static initialisation.
    static NetworkIndicator::Hooks hooks;
    return hooks;
}
} // namespace

// Replaces the whole set: hooks from an earlier call are dropped.
void NetworkIndicator::install(Hooks hooks) {
    installed() = std::move(hooks);
}

void NetworkIndicator::show() {
    if (installed().show)
        installed().show();
}

void NetworkIndicator::closeWhenShown(std::function<void()> block) {
    // Without a hook the block runs at once, before this returns.
    if (installed().closeWhenShown)
        installed().closeWhenShown(std::move(block));
    else
        block();
}

std::function<void(double)> NetworkIndicator::showProgressBar() {
    if (installed().showProgressBar)
        return installed().showProgressBar();
    return [](double) {
    };
}

void NetworkIndicator::close() {
    if (installed().close)
        installed().close();
}

} // namespace zorv
