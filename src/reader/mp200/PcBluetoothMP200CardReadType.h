#pragma once

#include <QString>
#include <optional>

namespace zorv {

class PaymentMethod;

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

// The read type a payment method asks for: card payment (all three interfaces
// when `threeWay`), UnionPay, contactless, ANA mileage; none for any other
// method. Methods compare by code.
std::optional<PcBluetoothMP200CardReadType> fromPaymentMethod(const PaymentMethod& method,
                                                              bool threeWay);

} // namespace zorv
