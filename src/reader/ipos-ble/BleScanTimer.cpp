#include "reader/ipos-ble/BleScanTimer.h"

#include "platform/foundation/Dispatch.h"

namespace zorv::ipos {

void BleScanTimer::start(const IPosTiming& timing, qint64 ms, std::function<void()> fire) {
    const quint64 mine = ++generation_;
    armed_.store(mine);
    // The transports are process-wide: the timer never outlives its owner.
    mainAfter(*timing.clock, std::max<qint64>(0, ms), [this, mine, fire = std::move(fire)] {
        if (generation_.load() != mine)
            return;
        invalidate();
        fire();
    });
}

} // namespace zorv::ipos
