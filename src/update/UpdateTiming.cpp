/*
 * Keeps the single timing record that callers share.
 */
#include "update/UpdateTiming.h"

namespace zorv {

// Built on first call; edits through the reference persist.
UpdateTiming& UpdateTiming::shared() {
    static UpdateTiming timing;
    return timing;
}

} // namespace zorv
