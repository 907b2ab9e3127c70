/*
 * Looks at the first character alone; a missing or empty number gives false.
 */
#include "transaction/PcCardNumberHandler.h"

namespace zorv {

bool PcCardNumberHandler::isCupShinhanCardNumber(const std::optional<QString>& cardNumber) {
    return cardNumber && cardNumber->startsWith(QLatin1Char('9'));
}

} // namespace zorv
