#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "scenes/framework/PersonWhileMoneyDecides.h"
#include "scenes/framework/PsPaymentSceneBase.h"
#include "scenes/mileage-qr/CodeScanner.h"

#include <QLabel>
#include <QPointer>

namespace zorv {

// Reads a code from the customer's phone with the camera during a payment:
// the preview with its aiming guide, the amount, the payment-method button,
// the reader status and the navigation buttons. A subclass gives the scan
// its meaning through scannedCodeReceived and onPaymentMethod; on its own
// the scene freezes on a code and waits for back or cancel.
class PsReadQR : public PsPaymentSceneBase {
    Q_OBJECT
public:
    explicit PsReadQR(const QString& nibName = QStringLiteral("PsReadQr"));
    ~PsReadQR() override;

    QPointer<QLabel> titlebarTitle;
    QPointer<Button> buttonBack;
    QPointer<Button> buttonHome;
    QPointer<QWidget> amountView;
    QPointer<QLabel> amountTitleLabel;
    QPointer<TextField> amountTextField;
    QPointer<QLabel> cardReadLabel;
    QPointer<Button> buttonPaymentMethod;
    QPointer<Button> buttonCancel;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;

    // The camera code scanner with its preview, guide and scan window.
    CodeScanner& scanner() { return scanner_; }

    virtual void updatePreviewLayer() { scanner_.updatePreviewLayer(); }
    virtual void didBecomeActive() { scanner_.didBecomeActive(); }
    virtual bool checkCameraAuthorization() { return scanner_.checkCameraAuthorization(); }
    virtual void setupCaptureSession() { scanner_.setupCaptureSession(); }
    // The text of the code the scanner took: freezes the preview while the
    // session runs. An override that takes the code calls this first.
    virtual void scannedCodeReceived(const QString& code);
    virtual bool isCaptureRunning() const { return scanner_.isCaptureRunning(); }
    virtual void stopCaptureSession() { scanner_.stopCaptureSession(); }
    virtual void restartCaptureSession() { scanner_.restartCaptureSession(); }
    virtual void showScanAlert(const QString& message, std::function<void()> handler);
    virtual void showScanAlertThenFailure(const QString& message);
    virtual void showScanAlertThenRestart(const QString& message);
    virtual void stopObservingEvents() { scanner_.stopObservingEvents(); }

    void bindOutlets(OutletBinder& b) override;
    void setupContents() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool hostGaveUp() override;

protected:
    // The person's Back and Cancel wait for the money a subclass's request
    // decides; a kept Cancel ends the payment through endCancelled once the
    // answer took nothing.
    PersonWhileMoneyDecides& person() { return person_; }
    void endCancelled();
    // Whether a return to the foreground, or the camera's permission granted
    // late, leaves the camera off for now.
    virtual bool cameraWaits() const;

public slots:
    void onReturn(QObject* sender = nullptr);
    void onGoMainMenu(QObject* sender = nullptr);
    virtual void onPaymentMethod(QObject* sender = nullptr);
    void onCancel(QObject* sender = nullptr);

private:
    CodeScanner scanner_;
    PersonWhileMoneyDecides person_;
};

} // namespace zorv
