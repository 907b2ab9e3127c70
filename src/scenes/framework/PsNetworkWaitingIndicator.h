#pragma once

#include "scenes/framework/ActivityIndicatorView.h"
#include "scenes/framework/PsPaymentSceneBase.h"

#include <QPointer>

namespace zorv {

// The waiting overlay: a spinning indicator on a small panel over the scene
// beneath, with the network activity indicator on while it shows.
class PsNetworkWaitingIndicator : public PsPaymentSceneBase {
    Q_OBJECT
public:
    PsNetworkWaitingIndicator();

    QPointer<ActivityIndicatorView> indicator;
    QPointer<QWidget> indicatorBaseView;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

public slots:
    void tapGesture() {}
};

} // namespace zorv
