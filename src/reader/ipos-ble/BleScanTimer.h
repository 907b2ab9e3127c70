#pragma once

#include "reader/ipos-device/IPosTiming.h"

#include <atomic>
#include <functional>

namespace zorv::ipos {

// The one-shot scan timer of a Bluetooth transport: it fires on the main
// thread after the delay on the timing record's clock, unless invalidated or
// started again first.
class BleScanTimer {
public:
    void start(const IPosTiming& timing, qint64 ms, std::function<void()> fire);
    void invalidate() { ++generation_; }
    bool isValid() const { return armed_.load() == generation_.load(); }

private:
    std::atomic<quint64> generation_{0};
    std::atomic<quint64> armed_{~quint64(0)};
};

} // namespace zorv::ipos
