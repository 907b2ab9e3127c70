/*
 * Tells the cardholder to choose the application on the reader and puts the localized title,
 * prompt, price caption and Stop text in place. ReaderWaitScene carries the waiting itself; its
 * binding and setup run first, and Stop goes straight to its stopPayment.
 */
#include "scenes/card/PsSelectICApp.h"

#include "model/PcLanguageManager.h"
#include "platform/ui/TextFit.h"

namespace zorv {

void PsSelectICApp::bindOutlets(OutletBinder& b) {
    ReaderWaitScene::bindOutlets(b);
    b.bind("titlebarTitle", titlebarTitle);
    b.bind("announceSelectICAppLabel", announceSelectICAppLabel);
    b.bind("labelTotalPriceText", labelTotalPriceText);
    b.bind("cancelButton", cancelButton);
}

void PsSelectICApp::setupContents() {
    ReaderWaitScene::setupContents();
    FittedText::setTitle(titlebarTitle, localizedString(QStringLiteral("Title_SelectICAppGuide")));
    announceSelectICAppLabel->setText(localizedString(QStringLiteral("PleaseSelectICApp")));
    labelTotalPriceText->setText(localizedString(QStringLiteral("Price")));
    cancelButton->setText(localizedString(QStringLiteral("APP_TR_stop")));
}

void PsSelectICApp::onCancel(QObject*) {
    stopPayment();
}

} // namespace zorv
