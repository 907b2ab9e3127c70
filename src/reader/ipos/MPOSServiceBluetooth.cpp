/*
 * Opens and closes the Bluetooth link, for a VPosBluetoothNew only. The trade flag marks the link
 * as busy: connectBT needs it clear and sets it before doMyBusiness(11), and disconnectBT clears
 * it. An empty address makes connectBT a disconnect step.
 */
#include "reader/ipos/MPOSService.h"

#include "reader/ipos-ble/VPosBluetoothNew.h"

namespace zorv::ipos {

namespace {
// The transports whose links the facade may open by name.
bool takesConnectByName(Vpos* p) {
    return dynamic_cast<VPosBluetoothNew*>(p) != nullptr;
}
} // namespace

bool MPOSService::connectBT(const QString& address) {
    Vpos* p = pos();
    if (!p || !takesConnectByName(p)) {
        onError(ErrorPrefix::Unknown);
        return false;
    }
    if (address.isEmpty()) {
        p->setBluetoothAddress(address);
        onRequestMposDisconnected();
        return false;
    }
    const QString current = p->getBluetoothAddress();
    if (current.isEmpty() || current != address)
        p->setBluetoothAddress(address);
    if (!isTradeFlag()) {
        setIsTradeFlag(true);
        doMyBusiness(11);
        return true;
    }
    onError(ErrorPrefix::DeviceBusy);
    return false;
}

void MPOSService::disconnectBT() {
    if (isTradeFlag()) {
        setRstState(1);
        disConnect();
        setIsTradeFlag(false);
        setRstState(2);
    }
    // The empty address clears the stored one and raises onRequestMposDisconnected, even if the
    // trade flag was not set.
    connectBT(QString());
    setIsPosExistFlag(false);
}

} // namespace zorv::ipos
