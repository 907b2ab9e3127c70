#include "reader/mp200/PcBluetoothMP200CardReadType.h"

namespace zorv {

QString readTypeCode(PcBluetoothMP200CardReadType type) {
    return QStringLiteral("%1").arg(static_cast<int>(type) + 1, 3, 10, QLatin1Char('0'));
}

std::optional<PcBluetoothMP200CardReadType> fromPaymentMethod(const QString& paymentMethodCode,
                                                              bool threeWay) {
    using T = PcBluetoothMP200CardReadType;
    if (paymentMethodCode == u"001")
        return threeWay ? T::DeviceCardReadType3Way : T::DeviceCardReadTypeMagEmv;
    if (paymentMethodCode == u"002")
        return T::DeviceCardReadTypeMagEmv;
    if (paymentMethodCode == u"010")
        return T::DeviceCardReadTypeEmvcl;
    if (paymentMethodCode == u"A01")
        return T::DeviceCardReadTypeMag;
    return std::nullopt;
}

} // namespace zorv
