/*
 * Fills the PIN prompt with localized texts and turns a tap on Stop into the base class's
 * stopPayment. The waiting for the reader is left to ReaderWaitScene, whose own binding and setup
 * run first.
 */
#include "scenes/card/PsInputPIN.h"

#include "model/PcLanguageManager.h"
#include "platform/ui/TextFit.h"
#include "scenes/framework/BcSceneChangerController.h"

namespace zorv {

void PsInputPIN::bindOutlets(OutletBinder& b) {
    ReaderWaitScene::bindOutlets(b);
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("inputPINLabel", inputPINLabel);
    b.bind("buttonCancel", buttonCancel);
    b.bind("labelTitleAmount", labelTitleAmount);
}

void PsInputPIN::setupContents() {
    ReaderWaitScene::setupContents();
    FittedText::setTitle(titlebarTitle, localizedString(QStringLiteral("Title_InputPIN")));
    inputPINLabel->setText(localizedString(QStringLiteral("InputPIN")));
    labelTitleAmount->setText(localizedString(QStringLiteral("Price")));
    buttonCancel->setText(localizedString(QStringLiteral("APP_TR_stop")));
}

void PsInputPIN::onCancel(QObject*) {
    BcSceneChangerController* changer = sceneChanger();
    // The cast gives null for any other scene on top, so a late tap does nothing there.
    if (!changer || !qobject_cast<PsInputPIN*>(changer->activeSceneViewController()))
        return;
    stopPayment();
}

} // namespace zorv
