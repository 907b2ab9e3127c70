#pragma once

#include "platform/ui/Button.h"
#include "scenes/framework/PsResultBase.h"

#include <QLabel>
#include <QPointer>

namespace zorv {

// The end of a failed payment: the failure, the error text the failing step
// left in the session, and the button that hands "Fail" to the payment
// operation. Without a result view it is transparent and ends the payment as
// it loads.
class PsPaymentFailure : public PsResultBase {
    Q_OBJECT
public:
    PsPaymentFailure() : PsResultBase(QStringLiteral("PsPaymentFailure")) {}

    QPointer<QLabel> labelFailureMessage1;
    QPointer<QLabel> labelFailureMessage2;
    QPointer<Button> buttonPaymentOnceAgain;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupContents() override;
    // Nobody will tap through: the payment answers its failure.
    void leaveUnattended() override { onRespondWitnError(); }

public slots:
    void onRespondWitnError(QObject* sender = nullptr);
};

} // namespace zorv
