/*
 * Keeps one process-wide callback that tells the reading mode, and consults it only while an MP200
 * transaction exists.
 */
#include "gateway/ResultCodeContext.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

namespace {
std::function<bool()>& readingCheck() {
    static std::function<bool()> p;
    return p;
}
} // namespace

void ResultCodeContext::setThreeWayReadModeProvider(std::function<bool()> p) {
    readingCheck() = std::move(p);
}

bool ResultCodeContext::isThreeWayReadMode() {
    // The order matters: the provider is tested before the call because calling an empty
    // std::function throws.
    return PmTransactionEntity::instance().mp200TransactionObject && readingCheck() &&
           readingCheck()();
}

} // namespace zorv
