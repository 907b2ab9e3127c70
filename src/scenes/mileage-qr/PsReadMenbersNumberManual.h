/*
 * Declares the scene that takes a member number from a text field, next to the camera scene that
 * shares its MemberNumberScene base. The view hooks and the alert override the base's, while the
 * accrual request and the validity check are virtual here, so a subclass can replace either one
 * alone.
 */
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "scenes/mileage-qr/MemberNumberScene.h"

#include <QLabel>
#include <QPointer>
#include <optional>

namespace zorv {

// The member number typed by the merchant, with the airline's characters,
// length and letter case, sent as a "manual" accrual.
class PsReadMenbersNumberManual : public MemberNumberScene {
    Q_OBJECT
public:
    explicit PsReadMenbersNumberManual(
        const QString& nibName = QStringLiteral("PsReadMenbersNumberManual"))
        : MemberNumberScene(nibName) {}

    // QPointer does not own its widget: it is null until set and turns null again when the widget
    // is destroyed.
    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> infomationText;
    QPointer<TextField> inputMemberNumber;
    QPointer<Button> payButton;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;
    QPointer<Button> buttonQRCode;
    QPointer<Button> buttonCancel;
    QPointer<Button> buttonHome;
    QPointer<Button> buttonBack;
    QPointer<Button> buttonCardRead;
    // An unset optional and a stored empty string are different states here.
    std::optional<QString> previousText;

    virtual void requestMileAccrual(const QString& memberNumber);
    virtual bool isMemberNumberValid() const;
    // The camera scene returns "116" from the same override, so each way of entry has its own
    // code.
    QString retryInputCode() const override { return QStringLiteral("114"); }
    // The merchant corrects the typed number: nothing follows the alert.
    void showRetryInputAlert(const QString& message) override;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void closeKeyboard() override;

public slots:
    void onReturn(QObject* sender = nullptr);
    void onDoPayment(QObject* sender = nullptr);
    void onCancel(QObject* sender = nullptr);
    void changeCardRead(QObject* sender = nullptr);
    void changeQRcode(QObject* sender = nullptr);
    void tapGesture(QObject* sender = nullptr);

protected:
    std::shared_ptr<MileInputGoodsInfo> failureGoods() const override;
    // Qt calls this for objects the filter was installed on; returning true stops the event there.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool textFieldShouldChangeCharacters(TextField* field, int start, int length,
                                         const QString& replacement);
    bool textFieldShouldReturn(TextField* field);
    void enableCardButton();
};

} // namespace zorv
