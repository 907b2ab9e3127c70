#pragma once

#include <QString>
#include <optional>

namespace zorv {

class PcCardNumberHandler {
public:
    // A card whose number begins with "9" is paid through the UnionPay
    // signature flow instead of the fast payment.
    static bool isCupShinhanCardNumber(const std::optional<QString>& cardNumber);
};

} // namespace zorv
