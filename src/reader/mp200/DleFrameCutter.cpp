/*
 * Splits a byte stream into the payloads found between DLE STX and DLE ETX. feed() walks each
 * chunk as a small state machine, handing payload bytes to append() and collecting a payload when
 * its end pair arrives. The frame, pending-DLE and overflow flags outlive the call, so even a
 * two-byte marker may be split across chunks.
 */
#include "reader/mp200/DleFrameCutter.h"

#include "platform/foundation/Log.h"
#include "reader/mp200/PcDELProtocol.h"

#include <cstring>

namespace zorv {

void DleFrameCutter::reset() {
    payload_.clear();
    inFrame_ = false;
    sawDle_ = false;
    overflowed_ = false;
}

void DleFrameCutter::append(QByteArrayView bytes) {
    if (overflowed_)
        return;
    // A payload of exactly maxPayload_ bytes still fits. The flag then stays set until DLE ETX or
    // reset(), so the tail of a dropped frame is not delivered as a short one.
    if (payload_.size() + bytes.size() > maxPayload_) {
        zlog(LogArea::Mp200) << "frame longer than" << maxPayload_ << "bytes dropped";
        payload_.clear();
        overflowed_ = true;
        return;
    }
    payload_.append(bytes);
}

QList<QByteArray> DleFrameCutter::feed(QByteArrayView bytes) {
    constexpr char DLE = PcDELProtocol::DLE;
    QList<QByteArray> payloads;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (sawDle_) {
            sawDle_ = false;
            const char c = *p++;
            if (inFrame_ && c == PcDELProtocol::ETX) {
                if (!overflowed_)
                    payloads.append(std::exchange(payload_, QByteArray()));
                payload_.clear();
                inFrame_ = false;
                overflowed_ = false;
            } else if (!inFrame_ && c == PcDELProtocol::STX) {
                inFrame_ = true;
            } else if (c == DLE) {
                // This DLE may start the sequence; the one before it was data.
                if (inFrame_)
                    append(QByteArrayView(&DLE, 1));
                // Keeping it pending makes DLE DLE ETX store one DLE and then end the frame.
                sawDle_ = true;
            } else if (inFrame_) {
                const char pair[2] = {DLE, c};
                append(QByteArrayView(pair, 2));
            }
            continue;
        }
        // Up to the next DLE everything is payload inside a frame and dropped
        // outside one.
        const void* hit = std::memchr(p, DLE, static_cast<size_t>(end - p));
        const char* stop = hit ? static_cast<const char*>(hit) : end;
        if (inFrame_ && stop > p)
            append(QByteArrayView(p, stop - p));
        p = stop;
        if (hit) {
            sawDle_ = true;
            ++p;
        }
    }
    return payloads;
}

} // namespace zorv
