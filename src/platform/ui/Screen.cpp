/*
 * Picks one of two fixed portrait sizes by device idiom, with its origin at zero.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Device.h"

namespace zorv {

QRect Screen::mainBounds() {
    const bool pad = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
    return QRect(QPoint(0, 0), pad ? padSize : phoneSize);
}

} // namespace zorv
