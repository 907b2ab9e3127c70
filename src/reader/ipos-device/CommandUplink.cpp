/*
 * Copies a run of reply data, giving zeros where the run reaches outside the frame.
 */
#include "reader/ipos-device/CommandUplink.h"

namespace zorv::ipos {

QByteArray CommandUplink::getBytes(int offset, int count) const {
    QByteArray out;
    if (count <= 0)
        return out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(char(getByte(offset + i)));
    return out;
}

} // namespace zorv::ipos
