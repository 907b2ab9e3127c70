#pragma once

#include <functional>

namespace zorv {

// Whether the MP200 transaction of the payment in progress reads in the
// three-way mode (card-read mode 4). The transaction sits above the gateway
// and installs the provider; without it, as without a transaction, the mode
// is not three-way.
class ResultCodeContext {
public:
    static void setThreeWayReadModeProvider(std::function<bool()> provider);
    static bool isThreeWayReadMode();
};

} // namespace zorv
