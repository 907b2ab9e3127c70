/*
 * Holds the playback level in an atomic, so threads can read and set it without a lock.
 */
#include "platform/audio/OutputVolume.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zorv {

namespace {
std::atomic<float> current{1.0f};
}

float OutputVolume::level() {
    return current.load();
}

void OutputVolume::setLevel(float level) {
    // std::clamp would let a NaN through, since comparisons with it are false.
    if (std::isnan(level))
        return;
    current.store(std::clamp(level, 0.0f, 1.0f));
}

} // namespace zorv
