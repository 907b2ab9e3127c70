/*
 * Shows an upload's progress by storing the reported fraction at once and moving the bar from a
 * queued main-loop call. Fractions become whole bar steps on the way in and are divided back when
 * read.
 */
#include "scenes/framework/PsNetworkProgressBar.h"

#include "model/PcLanguageManager.h"
#include "platform/foundation/Dispatch.h"
#include "scenes/framework/OverlayPanel.h"

#include <QPointer>
#include <cmath>

namespace zorv {

void PsNetworkProgressBar::bindOutlets(OutletBinder& b) {
    b.bind("progressBarBaseView", progressBarBaseView);
    b.bind("progressBar", progressBar);
    b.bind("labelProgressMessage", labelProgressMessage);
}

void PsNetworkProgressBar::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    if (progressBarBaseView)
        roundOverlayPanel(progressBarBaseView);
    if (progressBar)
        progressBar->setRange(0, barSteps);
}

void PsNetworkProgressBar::setupContents() {
    PsPaymentSceneBase::setupContents();
    if (labelProgressMessage)
        labelProgressMessage->setText(localizedString(QStringLiteral("progressbar_message")));
}

void PsNetworkProgressBar::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    // Only the bar returns to zero; the stored fraction stays, and shows again when a queued
    // update runs.
    setBar(0);
}

void PsNetworkProgressBar::setProgressPropotion(double value) {
    progressPropotion_ = value >= 1 ? 1 : value;
    // The scene may be destroyed before the queued call runs, and the guarded pointer is null by
    // then.
    QPointer<PsNetworkProgressBar> self(this);
    mainAsync([self] {
        if (self)
            self->setBar(static_cast<float>(self->progressPropotion_));
    });
}

void PsNetworkProgressBar::setBar(float value) {
    // Limits and rounds to the nearest step: 0.2567 gives 257 of 1000, and a stored -0.2 shows as
    // 0.
    if (progressBar)
        progressBar->setValue(
            static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * barSteps)));
}

double PsNetworkProgressBar::shownProgress() const {
    return progressBar ? double(progressBar->value()) / barSteps : 0;
}

} // namespace zorv
