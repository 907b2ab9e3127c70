#pragma once

#include "sim/ipos/IPosReaderSim.h"

#include <QMap>
#include <mutex>

namespace zorv::sim {

// The reader's parameter blocks by type byte: answers the start, part and
// stop frames of a block transfer, the start answer announcing the stored
// size. Install with IPosReaderSim::setResponder(store.responder()).
class IPosParamStore {
public:
    IPosReaderSim::Responder responder();
    QByteArray block(quint8 typeByte) const;
    void setBlock(quint8 typeByte, const QByteArray& bytes);

private:
    std::optional<QByteArray> answer(const QByteArray& frame);

    mutable std::mutex mutex_;
    QMap<quint8, QByteArray> blocks_;
    quint8 current_ = 0;
};

} // namespace zorv::sim
