/*
 * Ties the spinner and the application's network activity flag to the overlay's appearance: both
 * go on when it is about to appear and off when it is about to disappear.
 */
#include "scenes/framework/PsNetworkWaitingIndicator.h"

#include "platform/ui/Application.h"
#include "scenes/framework/OverlayPanel.h"

namespace zorv {

PsNetworkWaitingIndicator::PsNetworkWaitingIndicator()
    : PsPaymentSceneBase((ActivityIndicatorView::registerWithLayouts(),
                          QStringLiteral("PsNetworkWaitingIndicator"))) {}

void PsNetworkWaitingIndicator::bindOutlets(OutletBinder& b) {
    b.bind("indicator", indicator);
    b.bind("indicatorBaseView", indicatorBaseView);
}

void PsNetworkWaitingIndicator::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    if (indicatorBaseView)
        roundOverlayPanel(indicatorBaseView);
}

void PsNetworkWaitingIndicator::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    if (indicator)
        indicator->startAnimating();
    Application::shared().setNetworkActivityIndicatorVisible(true);
}

void PsNetworkWaitingIndicator::viewWillDisappear(bool animated) {
    if (indicator)
        indicator->stopAnimating();
    PsPaymentSceneBase::viewWillDisappear(animated);
    Application::shared().setNetworkActivityIndicatorVisible(false);
}

} // namespace zorv
