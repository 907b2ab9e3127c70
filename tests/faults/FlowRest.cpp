#include "FlowRest.h"

#include <ctime>
#include <sys/resource.h>

namespace zorv::test {

namespace {
// The process counts as working over a stretch where it took more than this
// share of the processor, in percent, or was made to give the processor up
// more often than this (it had work, and a busy machine kept it waiting).
// Both are judged over stretches of this length: a single beat of the rig
// may spend more.
constexpr qint64 kIdleSharePercent = 20;
constexpr long kIdlePreemptions = 10;
constexpr qint64 kStretchNs = 250'000'000;

long preemptions() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nivcsw;
}
} // namespace

qint64 FlowRest::processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void FlowRest::note(qint64 mark) {
    if (mark != mark_ || !since_.isValid()) {
        mark_ = mark;
        restart();
    }
}

void FlowRest::restart() {
    since_.start();
    idleStretches_ = 0;
    startStretch();
}

void FlowRest::startStretch() {
    stretch_.start();
    cpuAtStretchNs_ = processCpuNs();
    preemptionsAtStretch_ = preemptions();
}

bool FlowRest::restedFor(qint64 ms) {
    if (!since_.isValid())
        restart();
    if (const qint64 wallNs = stretch_.nsecsElapsed(); wallNs >= kStretchNs) {
        const bool working =
            (processCpuNs() - cpuAtStretchNs_) * 100 > wallNs * kIdleSharePercent ||
            preemptions() - preemptionsAtStretch_ > kIdlePreemptions;
        if (working) {
            since_.start();
            idleStretches_ = 0;
        } else {
            ++idleStretches_;
        }
        startStretch();
    }
    return idleStretches_ > 0 && since_.elapsed() >= ms;
}

} // namespace zorv::test
