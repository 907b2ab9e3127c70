#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace zorv {

// Cuts a byte stream into DLE frame payloads as the bytes arrive. Each byte is
// looked at once, so a long message costs time in proportion to its length.
// Bytes outside a frame are dropped until the next DLE STX. A frame whose
// payload grows past the bound is dropped (with a log line) and cutting goes
// on at the next DLE STX, so stray bytes can neither block nor exhaust memory.
class DleFrameCutter {
public:
    static constexpr qsizetype kMaxPayload = 64 * 1024;

    explicit DleFrameCutter(qsizetype maxPayload = kMaxPayload) : maxPayload_(maxPayload) {}

    // The payloads that `bytes` completes, in order.
    QList<QByteArray> feed(QByteArrayView bytes);
    // Forgets a partly received frame.
    void reset();
    // Bytes of a frame begun but not yet ended.
    qsizetype carriedBytes() const { return inFrame_ ? payload_.size() : 0; }
    bool inFrame() const { return inFrame_; }

private:
    void append(QByteArrayView bytes);
    qsizetype maxPayload_;
    QByteArray payload_;
    bool inFrame_ = false;
    bool sawDle_ = false; // the last byte looked at was a DLE not yet consumed
    bool overflowed_ = false;
};

} // namespace zorv
