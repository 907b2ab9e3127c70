#include "gateway/ResultCodeContext.h"

namespace zorv {

namespace {
ResultCodeContext::Providers& installed() {
    static ResultCodeContext::Providers providers;
    return providers;
}
} // namespace

void ResultCodeContext::install(Providers providers) {
    installed() = std::move(providers);
}

bool ResultCodeContext::isThreeWayReadMode() {
    return installed().isThreeWayReadMode && installed().isThreeWayReadMode();
}

QString ResultCodeContext::paymentMethodName() {
    return installed().paymentMethodName ? installed().paymentMethodName() : QString();
}

} // namespace zorv
