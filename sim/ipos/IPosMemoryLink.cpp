#include "sim/ipos/IPosMemoryLink.h"

namespace zorv::sim {

void IPosMemoryLink::attachReader(Sink fromPhone) {
    // Set before the transport can call in: it reads the sink under its own lock.
    fromPhone_ = std::move(fromPhone);
    transport_.attach(this);
}

void IPosMemoryLink::detachReader() {
    if (!fromPhone_)
        return;
    transport_.detach();
    fromPhone_ = nullptr;
}

void IPosMemoryLink::onPhoneBytes(const QByteArray& bytes) {
    if (fromPhone_)
        fromPhone_(bytes);
}

} // namespace zorv::sim
