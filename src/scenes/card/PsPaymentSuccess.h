#pragma once

#include "platform/ui/Button.h"
#include "scenes/card/SonicBrandController.h"
#include "scenes/framework/PsResultBase.h"

#include <QLabel>
#include <QPointer>
#include <memory>

class QSoundEffect;

namespace zorv {

// The end of every successful payment: the result, a completion sound for a
// brand card or an ANA accrual, and the button that hands "success" to the
// payment operation. Without a result view it is transparent and ends the
// payment as it loads.
class PsPaymentSuccess : public PsResultBase {
    Q_OBJECT
public:
    PsPaymentSuccess();
    ~PsPaymentSuccess() override;

    QPointer<QLabel> labelSuccessInfoMessage;
    QPointer<QLabel> labelSuccessInfoImage;
    QPointer<QLabel> labelSuccessMessage1;
    QPointer<QLabel> labelSuccessMessage2;
    QPointer<Button> buttonSkip;
    bool closingScene = false;
    bool sendingMail = false;
    // Kept so that the bell plays on while the scene lives.
    std::unique_ptr<QSoundEffect> player;
    SonicBrandController* sonicManager() const { return sonicManager_; }

    virtual void playCompletionSound();
    virtual void playSonic();
    virtual void playSound(const QString& resourceName, const QString& resourceType);

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    // Nobody will tap through: the payment answers its success.
    void leaveUnattended() override { onTapSkip(); }

public slots:
    void onTapSkip(QObject* sender = nullptr);

private:
    void setupMileageLines();
    // The accrual's member number, under the transaction line.
    void showMemberNumber();
    SonicBrandController* sonicManager_;
};

} // namespace zorv
