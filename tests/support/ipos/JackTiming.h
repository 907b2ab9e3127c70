#pragma once

#include "reader/ipos-device/IPosTiming.h"

namespace zorv::test {

// Time on the audio jack for a test whose simulated reader runs on threads of
// its own. The link keeps a tenth of the reader's pace, so what a poor line
// loses is sent or asked for again soon; but it gives up no sooner than the
// reader's own limits, so a reader thread that a loaded machine runs late is
// still in time. A test that means the link to give up shortens the limit it
// means.
inline ipos::IPosTiming jackTiming() {
    const ipos::IPosTiming reader;
    ipos::IPosTiming t = ipos::IPosTiming::scaled(100);
    t.msPerSecond = reader.msPerSecond;
    // The modem's configuration keeps the reader's pace: sent again too soon,
    // its answer falls further behind on a busy machine.
    t.audioConfigWindowMs = reader.audioConfigWindowMs;
    t.audioSendWindows =
        int(reader.audioSendWindows * reader.audioSendWindowMs / t.audioSendWindowMs);
    return t;
}

} // namespace zorv::test
