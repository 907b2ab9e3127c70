#include "scenes/framework/PcScreenServices.h"

namespace zorv {

PcScreenServices& PcScreenServices::instance() {
    static PcScreenServices services;
    return services;
}

void PcScreenServices::resetForTesting() {
    claimMp200Connection = nullptr;
    returnMp200Connection = nullptr;
    startMp200 = nullptr;
    stopMp200 = nullptr;
    cancelMp200Transaction = nullptr;
    isMp200Online = [] {
        return false;
    };
    mp200DeviceName = [] {
        return QString();
    };
    isPosExist = [] {
        return false;
    };
    resetPos = [](std::function<void()> done) {
        if (done)
            done();
    };
    resultCodeMessage = nullptr;
    gatewayErrorMessage = nullptr;
}

} // namespace zorv
