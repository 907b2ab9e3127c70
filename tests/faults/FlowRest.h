#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace zorv::test {

// Tells when a flow under test has come to rest: its mark (what it shows,
// sends and hears) has stopped changing, and the process has had next to
// nothing to work on meanwhile. Wall time alone cannot tell it: on a busy
// machine a sanitized reader simulator may work on for seconds without a
// word, and that work shows as this process's time on the processor, or as
// its waits for it, which a flow waiting on a person does not have.
class FlowRest {
public:
    // A new mark starts the rest over.
    void note(qint64 mark);
    void restart();
    // True once the mark has stood for `ms`, and for one judged stretch at
    // least, while the process kept to the share of the processor an idle
    // rig spends (its own beats, a camera's frames). A stretch over that
    // share starts the rest over.
    bool restedFor(qint64 ms);

private:
    static qint64 processCpuNs();
    void startStretch();

    qint64 mark_ = -1;
    QElapsedTimer since_;
    // The stretch whose share is judged next.
    QElapsedTimer stretch_;
    qint64 cpuAtStretchNs_ = 0;
    int idleStretches_ = 0;
    long preemptionsAtStretch_ = 0;
};

} // namespace zorv::test
