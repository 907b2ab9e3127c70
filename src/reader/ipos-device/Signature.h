#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// Asks the reader to capture the cardholder's signature on its pad.
class Signature {
public:
    explicit Signature(IPosFacade* esc) : esc(esc) {}

    void doSignature(Vpos& pos);

private:
    IPosFacade* esc;
};

} // namespace zorv::ipos
