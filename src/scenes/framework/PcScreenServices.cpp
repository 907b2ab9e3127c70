/*
 * Holds one shared set of replaceable reader hooks and can put back defaults that report no reader
 * and finish a reset at once.
 */
#include "scenes/framework/PcScreenServices.h"

namespace zorv {

PcScreenServices& PcScreenServices::instance() {
    static PcScreenServices services;
    return services;
}

void PcScreenServices::resetForTesting() {
    cancelMp200Transaction = nullptr;
    abandonMp200Transaction = nullptr;
    isPosExist = [] {
        return false;
    };
    resetPos = [](std::function<void()> done) {
        if (done)
            done();
    };
}

} // namespace zorv
