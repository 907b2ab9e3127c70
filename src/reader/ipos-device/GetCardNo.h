#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// Reads the number of a swiped card in clear text.
class GetCardNo {
public:
    explicit GetCardNo(IPosFacade* esc) : esc(esc) {}
    void doSwipeCar(Vpos& pos);

private:
    IPosFacade* esc;
};

} // namespace zorv::ipos
