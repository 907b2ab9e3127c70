#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "scenes/framework/MileInputGoodsInfo.h"

#include <QLabel>
#include <QPointer>

namespace zorv {

class MemberNumberScene;

// The first scene of a mileage accrual: the amount in whole yen and an
// optional description. Pay hands both, with the airline, to the scene that
// takes the member number and records them in the session.
class PsMileAccrualEnter : public MileInputGoodsInfo {
    Q_OBJECT
public:
    explicit PsMileAccrualEnter(const QString& nibName = QStringLiteral("PsMileAccrualEnter"))
        : MileInputGoodsInfo(nibName) {}

    QPointer<QLabel> titlebarTitle;
    QPointer<TextField> inputTotalPrice;
    QPointer<TextField> inputDescription;
    QPointer<QLabel> labelTotalPriceText;
    QPointer<Button> payButton;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;
    QPointer<Button> buttonCancel;
    QPointer<Button> buttonHome;
    QPointer<Button> buttonBack;

    // The member-number scene for the session's method and the reader:
    // keyboard for United and other airlines; for ANA the camera when an
    // online MP200 cannot read member cards, else the card.
    static std::shared_ptr<MemberNumberScene> memberNumberScene();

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
    void tapGesture(QObject* sender = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool textFieldShouldChangeCharacters(TextField* field, int start, int length,
                                         const QString& replacement);
    void textFieldDidEndEditing(TextField* field);
    bool textFieldShouldReturn(TextField* field);
};

} // namespace zorv
