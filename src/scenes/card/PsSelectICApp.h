#pragma once

#include "platform/ui/Button.h"
#include "scenes/card/ReaderWaitScene.h"

namespace zorv {

// Shown while the cardholder chooses the chip card's application on the reader.
class PsSelectICApp : public ReaderWaitScene {
    Q_OBJECT
public:
    PsSelectICApp() : ReaderWaitScene(QStringLiteral("PsLeadToICapli")) {}

    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> announceSelectICAppLabel;
    QPointer<QLabel> labelTotalPriceText;
    QPointer<Button> cancelButton;

    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::SelectICApp;
    }
    void bindOutlets(OutletBinder& b) override;
    void setupContents() override;

public slots:
    void onCancel(QObject* sender = nullptr);
};

} // namespace zorv
