/*
 * Picks the card interfaces to open for a payment method and turns that choice into the text code
 * sent for it.
 */
#include "reader/mp200/PcBluetoothMP200CardReadType.h"

#include "model/PaymentMethod.h"

namespace zorv {

QString readTypeCode(PcBluetoothMP200CardReadType type) {
    // The enum counts from 0 and the code from 1: DeviceCardReadTypeMagEmv is 4 and gives "005".
    // Reordering the cases changes the codes.
    return QStringLiteral("%1").arg(static_cast<int>(type) + 1, 3, 10, QLatin1Char('0'));
}

std::optional<PcBluetoothMP200CardReadType> fromPaymentMethod(const PaymentMethod& method,
                                                              bool threeWay) {
    using T = PcBluetoothMP200CardReadType;
    if (method == PaymentMethod::credit())
        return threeWay ? T::DeviceCardReadType3Way : T::DeviceCardReadTypeMagEmv;
    if (method == PaymentMethod::unionPay())
        return T::DeviceCardReadTypeMagEmv;
    if (method == PaymentMethod::contactless())
        return T::DeviceCardReadTypeEmvcl;
    if (method == PaymentMethod::anaMileage())
        return T::DeviceCardReadTypeMag;
    return std::nullopt;
}

} // namespace zorv
