#pragma once

#include "platform/foundation/Clock.h"

namespace zorv::ipos {

// Every time limit of the iPos path in one place, on one injectable clock.
// Reader time-outs are given in seconds (they travel in the frames as such);
// the phone waits `msPerSecond` per second of them, so a test can run a 60 s
// reader time-out in 60 ms of a scaled clock, or step a ManualClock through it.
struct IPosTiming {
    Clock* clock = &Clock::system();
    qint64 msPerSecond = 1000;

    // Link opening: 2001 polls of 10 ms.
    qint64 linkOpenMs = 20010;
    // Admission waiting for a teardown in progress: 201 polls of 10 ms.
    qint64 teardownWaitMs = 2010;
    // A busy reader is torn down at most this often, this far apart.
    int busyTeardowns = 200;
    qint64 busyRetryMs = 10;
    // `exit` waiting for another thread's teardown: 1001 polls of 1 ms.
    qint64 exitWaitMs = 1001;
    // Parts of one multi-part reply.
    int maxParts = 15000;
    // An answer the application owes a waiting run: terminal time, application
    // choice, PIN, server confirmation. (The amount wait is bounded by the
    // trade's own time-out.)
    qint64 answerWaitMs = 60000;
    // The issuer's answer for the card, which travels through the gateway.
    qint64 onlineAnswerMs = 200000;

    // Audio jack. The session settles before capture starts.
    qint64 audioSettleMs = 100;
    // Modem configuration: 11 polls of 100 ms per sending, three sendings.
    qint64 audioConfigWindowMs = 1100;
    int audioConfigSendings = 3;
    // A message: 1,000 polls of 1 ms per window, then the unacknowledged
    // cells again; the third window gives up.
    qint64 audioSendWindowMs = 1000;
    int audioSendWindows = 3;
    // Receiving: polled every 9 ms; 50 empty polls ask the reader again.
    qint64 audioReceivePollMs = 9;
    qint64 audioReceiveIdleMs = 450;
    // The play loop looks for cells this often when it has none.
    qint64 audioPlayIdleMs = 5;
    // `close` waits this long for the loops to end.
    qint64 audioCloseWaitMs = 2000;

    // Bluetooth. A scan of n seconds ends after n - 1 of them.
    // A module's disconnection waits for its credits: 10 polls of 1 s.
    int bleCreditPolls = 10;
    qint64 bleCreditPollMs = 1000;
    // The library's own disconnection: 1001 polls of 1 ms, then 100 ms.
    qint64 bleCloseWaitMs = 1001;
    qint64 bleCloseSettleMs = 100;
    // A new scan ends a connected link first and gives it 500 ms.
    qint64 bleRescanWaitMs = 500;
    // A connection-parameter change in progress is read again after 0.5 s.
    qint64 bleParameterPollMs = 500;

    qint64 ms(qint64 seconds) const { return seconds * msPerSecond; }

    // The same limits with `msPerSecond` milliseconds to a second.
    static IPosTiming scaled(qint64 msPerSecond, Clock* clock = &Clock::system()) {
        IPosTiming t;
        t.clock = clock;
        t.msPerSecond = msPerSecond;
        t.linkOpenMs = t.linkOpenMs * msPerSecond / 1000;
        t.teardownWaitMs = t.teardownWaitMs * msPerSecond / 1000;
        t.busyRetryMs = std::max<qint64>(1, t.busyRetryMs * msPerSecond / 1000);
        t.exitWaitMs = t.exitWaitMs * msPerSecond / 1000;
        t.answerWaitMs = t.answerWaitMs * msPerSecond / 1000;
        t.onlineAnswerMs = t.onlineAnswerMs * msPerSecond / 1000;
        for (qint64* ms :
             {&t.audioSettleMs, &t.audioConfigWindowMs, &t.audioSendWindowMs, &t.audioReceivePollMs,
              &t.audioReceiveIdleMs, &t.audioPlayIdleMs, &t.bleCreditPollMs, &t.bleCloseWaitMs,
              &t.bleCloseSettleMs, &t.bleRescanWaitMs, &t.bleParameterPollMs})
            *ms = std::max<qint64>(1, *ms * msPerSecond / 1000);
        return t;
    }
};

} // namespace zorv::ipos
