/*
 * Lets the customer choose a card payment plan and routes to the scene that plan needs. Each plan
 * handler first stores the plan through choosePlan, which clears the month and count; lump, bonus
 * lump and revolving then go straight to card reading, while bonus month and instalment go to a
 * scene for the number. layoutPlanButtons runs on every layout pass and takes away the buttons of
 * plans missing from the definition.
 */
#include "scenes/payment/PsPaymentFrequency.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/View.h"
#include "scenes/payment/PaymentSceneChoice.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "scenes/payment/PsPaymentTimesSelect.h"

namespace zorv {

namespace {
// Outlet names of each plan's button and of the spacing above it, in the
// order of planButtons.
constexpr std::array<std::pair<const char*, const char*>, 5> planOutlets{{
    {"buttonLump", "upperOfLump"},
    {"buttonBonusLump", "upperOfBonusLump"},
    {"buttonBonusMonth", "upperOfBonusMonth"},
    {"buttonInstallment", "upperOfInstallment"},
    {"buttonRevolving", "upperOfRevolving"},
}};
} // namespace

void PsPaymentFrequency::bindOutlets(OutletBinder& b) {
    b.bind("titlebarTitle", titlebarTitle_);
    b.bind("labelCaption", labelCaption_);
    // One index serves both arrays, so planOutlets and planButtons_ must keep the same order:
    // index 3 ties buttonInstallment to PaymentPlan::Installment. A swap in one alone would put a
    // plan on the wrong button.
    for (size_t i = 0; i < planButtons_.size(); ++i) {
        b.bind(planOutlets[i].first, planButtons_[i].button);
        // The spacing above a button is the button's own.
        planButtons_[i].upper.bind(planButtons_[i].button);
    }
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel_);
    b.bind("cardReaderLampLabel", cardReaderLampLabel_);
    b.bind("buttonCancel", buttonCancel_);
    b.bind("buttonHome", buttonHome_);
    b.bind("buttonBack", buttonBack_);
}

void PsPaymentFrequency::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    setupReaderStatusIndicator(cardReaderStatusLabel_, cardReaderLampLabel_);
}

void PsPaymentFrequency::viewWillAppear(bool animated) {
    PsPaymentSceneBase::viewWillAppear(animated);
    setupNavigationButtons(buttonCancel_, buttonHome_, buttonBack_);
}

void PsPaymentFrequency::viewDidLayoutSubviews() {
    PsPaymentSceneBase::viewDidLayoutSubviews();
    layoutPlanButtons();
}

void PsPaymentFrequency::setupContents() {
    PsPaymentSceneBase::setupContents();
    if (titlebarTitle_)
        FittedText::setTitle(titlebarTitle_, localizedString(QStringLiteral("TitlePaymentSelect")));
    for (const PlanButton& entry : planButtons_)
        if (entry.button)
            entry.button->setText(PaymentPlans::displayText(entry.plan));
    if (labelCaption_)
        labelCaption_->setText(localizedString(QStringLiteral("Text_006_1")));
    if (buttonCancel_)
        buttonCancel_->setText(localizedString(QStringLiteral("kq_t_005")));
}

void PsPaymentFrequency::layoutPlanButtons() {
    // Without a definition nothing is known to be left out, so the buttons stay as they are.
    const auto definition = PaymentSceneChoice::planDefinition();
    if (!definition)
        return;
    const QList<PaymentPlan> offered = definition->paymentPlans();
    // The buttons' heights are their laid-out ones.
    if (planButtons_.front().button)
        if (auto* column = qobject_cast<ColumnView*>(planButtons_.front().button->parentWidget()))
            column->layoutChildren();
    bool changed = false;
    for (PlanButton& entry : planButtons_) {
        if (offered.contains(entry.plan) || !entry.button)
            continue;
        // The button stays in the column with its height, only transparent and deaf to touches;
        // the negative spacing below is what closes the gap.
        view::setAlpha(entry.button, 0);
        view::setUserInteractionEnabled(entry.button, false);
        // With a height of 48 the spacing above becomes -48, so the button's bottom edge lands
        // where the space above it began and the next button follows from there.
        const int spacing = -entry.button->height();
        // Comparing first lets a layout pass with unchanged heights finish without asking for
        // another update.
        if (entry.upper.constant() != spacing) {
            entry.upper.setConstant(spacing);
            changed = true;
        }
    }
    if (changed)
        view()->update();
}

void PsPaymentFrequency::choosePlan(PaymentPlan plan) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.paymentPlan = plan;
    // A month or count from an earlier choice in this payment must not reach
    // the gateway's code of the plan chosen now.
    session.startMonth = 0;
    session.installTimes = 0;
}

void PsPaymentFrequency::onPayByLump(QObject*) {
    choosePlan(PaymentPlan::Lump);
    goToCardRead();
}

void PsPaymentFrequency::onPayByBonusLump(QObject*) {
    choosePlan(PaymentPlan::LumpWithBonus);
    goToCardRead();
}

void PsPaymentFrequency::onPayByRevolving(QObject*) {
    choosePlan(PaymentPlan::Revolving);
    goToCardRead();
}

void PsPaymentFrequency::goToCardRead() {
    Application::shared().endIgnoringInteractionEvents();
    PaymentSceneChoice::push(this, PaymentSceneMakers::cardRead());
}

void PsPaymentFrequency::onPayByBonusMonth(QObject*) {
    choosePlan(PaymentPlan::MonthWithBonus);
    auto scene = std::make_shared<PsPaymentTimesSelect>();
    // Must be set before the scene's view loads, since viewDidLoad there fills the list with
    // months 1 to 12 only when it is true.
    scene->selectMonthOrTimes = true;
    PaymentSceneChoice::push(this, scene);
}

void PsPaymentFrequency::onPayByInstallment(QObject*) {
    choosePlan(PaymentPlan::Installment);
    const auto definition = PaymentSceneChoice::planDefinition();
    // The local definition keeps the object alive for the call; the pointer is null when there is
    // no definition.
    PaymentSceneChoice::push(this, PaymentSceneChoice::installmentCountScene(definition.get()));
}

void PsPaymentFrequency::onReturn(QObject*) {
    closeScene();
}

void PsPaymentFrequency::onCancel(QObject*) {
    cancelPayment();
}

} // namespace zorv
