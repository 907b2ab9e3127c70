#pragma once

#include "platform/ui/Button.h"
#include "scenes/mileage-qr/CodeScanner.h"
#include "scenes/mileage-qr/MemberNumberScene.h"

#include <QLabel>
#include <QPointer>
#include <memory>

namespace zorv {

// The member code scanned with the camera and sent unchanged as a
// "2dBarcode" accrual for ANA. The camera freezes on the first code and
// every later one is ignored until a retry-input answer asks for another.
// The camera runs only while the scene is the one on screen: a code in view
// while another scene covers it sends nothing.
class PsReadMenbersNumberQr : public MemberNumberScene {
    Q_OBJECT
public:
    explicit PsReadMenbersNumberQr(
        const QString& nibName = QStringLiteral("PsReadMenbersNumberQr"));
    ~PsReadMenbersNumberQr() override;

    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> cardReadLabel;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;
    QPointer<Button> buttonManualInput;
    QPointer<Button> buttonCancel;
    QPointer<Button> buttonHome;
    QPointer<Button> buttonBack;
    QPointer<Button> buttonCardRead;

    // A code has been taken; further codes are ignored while it holds.
    bool finishPayment = false;
    CodeScanner& scanner() { return *scanner_; }

    virtual void handleScannedCode(const std::optional<QString>& text);
    virtual void requestMileAccrual(const QString& text);
    QString retryInputCode() const override { return QStringLiteral("116"); }
    void showRetryInputAlert(const QString& message) override { showRescanAlert(message); }
    virtual void showRescanAlert(const QString& message);
    virtual void restartCaptureSession();
    void stopObservingEvents() override;
    bool hostGaveUp() override;
    void endCancelled() override;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

public slots:
    void changeCardRead(QObject* sender = nullptr);
    void changeInput(QObject* sender = nullptr);
    void onReturn(QObject* sender = nullptr);
    void onCancel(QObject* sender = nullptr);

private:
    void activeSceneChanged();
    void enableCardButton();

    std::unique_ptr<CodeScanner> scanner_;
    QMetaObject::Connection changerConnection_;
    bool covered_ = false;
};

} // namespace zorv
