#pragma once

#include "model/PaymentPlan.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColumnView.h"
#include "scenes/framework/PsPaymentSceneBase.h"

#include <QPointer>
#include <array>

namespace zorv {

// The customer's plan for a card payment: lump sum, bonus lump sum, bonus
// month, instalments or revolving. Plans the merchant's definition does not
// offer lose their buttons, and the buttons below move up into their place.
class PsPaymentFrequency : public PsPaymentSceneBase {
    Q_OBJECT
public:
    explicit PsPaymentFrequency(const QString& nibName = QStringLiteral("PsPaymentFrequency"))
        : PsPaymentSceneBase(nibName) {}

    // The buttons in their order, with their plans.
    struct PlanButton {
        PaymentPlan plan;
        QPointer<Button> button;
        SpacingConstraint upper;
    };
    const std::array<PlanButton, 5>& planButtons() const { return planButtons_; }

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void setupContents() override;
    // Hides the buttons of plans the definition leaves out.
    void layoutPlanButtons();

public slots:
    void onPayByLump(QObject* sender);
    void onPayByBonusLump(QObject* sender);
    void onPayByBonusMonth(QObject* sender);
    void onPayByInstallment(QObject* sender);
    void onPayByRevolving(QObject* sender);
    void onReturn(QObject* sender);
    void onCancel(QObject* sender);

private:
    void choosePlan(PaymentPlan plan);
    void goToCardRead();

    QPointer<QLabel> titlebarTitle_;
    QPointer<QLabel> labelCaption_;
    QPointer<QLabel> cardReaderStatusLabel_;
    QPointer<QLabel> cardReaderLampLabel_;
    QPointer<Button> buttonCancel_;
    QPointer<Button> buttonHome_;
    QPointer<Button> buttonBack_;
    std::array<PlanButton, 5> planButtons_{{{PaymentPlan::Lump, {}, {}},
                                            {PaymentPlan::LumpWithBonus, {}, {}},
                                            {PaymentPlan::MonthWithBonus, {}, {}},
                                            {PaymentPlan::Installment, {}, {}},
                                            {PaymentPlan::Revolving, {}, {}}}};
};

} // namespace zorv
