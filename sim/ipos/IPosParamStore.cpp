/*
 * Stands in for the reader's parameter memory during a block transfer. The start frame selects a
 * block through current_, and the part frames that follow read or write that block by offset, so a
 * start has to come first. Blocks and selection share one mutex, as answer() runs on the reader's
 * thread while block() and setBlock() can be called from others.
 */
#include "sim/ipos/IPosParamStore.h"
#include "sim/ipos/SimBytes.h"

namespace zorv::sim {

namespace {
quint32 be(const QByteArray& bytes, int at, int count) {
    quint32 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | byteAt(bytes, at + i);
    return v;
}
} // namespace

IPosReaderSim::Responder IPosParamStore::responder() {
    return [this](const QByteArray& frame) {
        return answer(frame);
    };
}

QByteArray IPosParamStore::block(quint8 typeByte) const {
    std::lock_guard guard(mutex_);
    return blocks_.value(typeByte);
}

void IPosParamStore::setBlock(quint8 typeByte, const QByteArray& bytes) {
    std::lock_guard guard(mutex_);
    blocks_[typeByte] = bytes;
}

std::optional<QByteArray> IPosParamStore::answer(const QByteArray& frame) {
    const quint8 code = byteAt(frame, 4);
    const quint8 sub = byteAt(frame, 5);
    // Any other frame goes back to the reply table. 0x91 passes this test but matches no branch
    // below, so it gets an empty acknowledgement.
    if (code != 0x16 || (sub != 0x90 && sub != 0x91 && sub != 0xA0 && sub != 0xA1))
        return std::nullopt;
    const QByteArray data = frame.mid(CommandDataOffset, int(be(frame, 7, 2)));
    QByteArray reply;
    std::lock_guard guard(mutex_);
    if (sub == 0x90) {
        current_ = byteAt(data, 1);
        const quint32 size = quint32(blocks_.value(current_).size());
        for (int shift = 24; shift >= 0; shift -= 8)
            reply.append(char((size >> shift) & 0xFF));
    } else if (sub == 0xA0) {
        const quint32 offset = be(data, 0, 4);
        const QByteArray part = data.mid(6, int(be(data, 4, 2)));
        QByteArray& stored = blocks_[current_];
        // A part past the end grows the block with zeros first: 4 bytes at offset 6 make an empty
        // block 10 bytes long, bytes 0 to 5 zero.
        if (stored.size() < qsizetype(offset + part.size()))
            stored.resize(offset + part.size(), '\0');
        stored.replace(offset, part.size(), part);
    } else if (sub == 0xA1) {
        reply = blocks_.value(current_).mid(be(data, 0, 4), be(data, 4, 2));
    }
    return IPosReaderSim::frame(0x24, code, sub, 0, reply);
}

} // namespace zorv::sim
