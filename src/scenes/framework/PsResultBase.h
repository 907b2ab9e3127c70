#pragma once

#include "scenes/framework/LayoutConstraint.h"
#include "scenes/framework/MileInputGoodsInfo.h"

#include <QLabel>
#include <QPointer>

namespace zorv {

// The base of the two result scenes: amount, transaction identifier, date,
// balance line and the card or payment-method logo of the finished payment.
class PsResultBase : public MileInputGoodsInfo {
    Q_OBJECT
public:
    explicit PsResultBase(const QString& nibName) : MileInputGoodsInfo(nibName) {}

    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> labelOrderInfo;
    QPointer<QLabel> labelTransactionId;
    QPointer<QLabel> labelTotalAmount;
    QPointer<QLabel> labelAmount;
    QPointer<QLabel> imageCardLogo;
    QPointer<QLabel> labelAOSA;
    LayoutConstraint constraintTransactionDate;
    LayoutConstraint contaraintTransactionId;
    LayoutConstraint constraintAOSA;

    void showCardLogo();
    void showTransactionDate(const QString& paymentTime);
    void showCurrentDate();
    void storeMileageResult();

    void bindOutlets(OutletBinder& b) override;
    void setupContents() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
};

} // namespace zorv
