#pragma once

#include <QString>

namespace zorv {

// The host's options for one payment. The session keeps one instance for the
// life of the process and sets it back to these defaults at every payment.
struct SdkPaymentParams {
    qint64 amount = 0;
    QString orderDescription;
    bool showInputAmountView = false;
    bool showPaymentResultView = false;
    bool onlyPaymentMethodCode = false;
    bool cardThreeWay = false;
};

} // namespace zorv
