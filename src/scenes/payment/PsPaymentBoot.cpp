/*
 * Waiting scene: building it registers the activity indicators with the layouts, and loading its
 * view starts the ones found inside.
 */
#include "scenes/payment/PsPaymentBoot.h"

#include "scenes/framework/ActivityIndicatorView.h"

namespace zorv {

PsPaymentBoot::PsPaymentBoot(const QString& nibName) : BsSceneBase(nibName) {
    ActivityIndicatorView::registerWithLayouts();
}

void PsPaymentBoot::viewDidLoad() {
    BsSceneBase::viewDidLoad();
    for (ActivityIndicatorView* indicator : view()->findChildren<ActivityIndicatorView*>())
        indicator->startAnimating();
}

} // namespace zorv
