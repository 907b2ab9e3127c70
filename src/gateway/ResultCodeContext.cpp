#include "gateway/ResultCodeContext.h"

#include "model/PmTransactionEntity.h"

namespace zorv {

namespace {
std::function<bool()>& provider() {
    static std::function<bool()> p;
    return p;
}
} // namespace

void ResultCodeContext::setThreeWayReadModeProvider(std::function<bool()> p) {
    provider() = std::move(p);
}

bool ResultCodeContext::isThreeWayReadMode() {
    return PmTransactionEntity::instance().mp200TransactionObject && provider() && provider()();
}

} // namespace zorv
