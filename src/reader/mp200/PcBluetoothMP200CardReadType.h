#pragma once

#include <QString>
#include <optional>

namespace zorv {

// The card interfaces the reader opens for a payment, sent as a code.
enum class PcBluetoothMP200CardReadType {
    DeviceCardReadTypeMag,
    DeviceCardReadTypeEmv,
    DeviceCardReadTypeEmvcl,
    DeviceCardReadType3Way,
    DeviceCardReadTypeMagEmv,
    DeviceCardReadTypeEmvEmvcl
};

// "001" to "006" in case order.
QString readTypeCode(PcBluetoothMP200CardReadType type);

// The read type a payment method asks for, by the method's code: card payment
// "001" (all three interfaces when `threeWay`), UnionPay "002", contactless
// "010", mileage "A01"; none for any other method.
std::optional<PcBluetoothMP200CardReadType> fromPaymentMethod(const QString& paymentMethodCode,
                                                              bool threeWay);

} // namespace zorv
