#pragma once

#include <QString>
#include <functional>

namespace zorv {

// What the result-code texts read of the payment in progress: whether the
// MP200 transaction reads in the three-way mode, and the name of the chosen
// payment method. The payment session installs the providers; without them
// the mode is not three-way and the name is empty.
class ResultCodeContext {
public:
    struct Providers {
        std::function<bool()> isThreeWayReadMode;
        std::function<QString()> paymentMethodName;
    };
    static void install(Providers providers);

    static bool isThreeWayReadMode();
    static QString paymentMethodName();
};

} // namespace zorv
