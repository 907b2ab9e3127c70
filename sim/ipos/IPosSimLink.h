#pragma once

#include <QByteArray>
#include <functional>

namespace zorv::sim {

// What carries a simulated iPos reader's bytes to the phone and back: an
// in-memory transport, or a modem or radio stand-in that encodes them on the
// way. The reader attaches itself with a sink for the phone's bytes.
class IPosSimLink {
public:
    using Sink = std::function<void(const QByteArray&)>;
    virtual ~IPosSimLink() = default;

    // The reader is there: the phone's bytes reach `fromPhone`, on whatever
    // thread the link delivers them (the reader moves them to its own).
    virtual void attachReader(Sink fromPhone) = 0;
    // The reader is gone; `fromPhone` is not called once this returns.
    virtual void detachReader() = 0;
    // The reader's bytes for the phone, called on the reader's thread.
    virtual void toPhone(const QByteArray& bytes) = 0;
};

} // namespace zorv::sim
