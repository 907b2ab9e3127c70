/*
 * Picks the scene that follows from the session in PmTransactionEntity and the configured payment
 * definitions. sceneForPaymentMethod makes the main choice, and when just one plan is on offer it
 * hands over to sceneForSinglePlan, which records that plan in the session. The method, amount and
 * goods must be in the session beforehand, because parts of the choice read them there and not
 * from the argument. Scenes are only built here; push puts one on screen and accepts the null that
 * stands for no scene.
 */
#include "scenes/payment/PaymentSceneChoice.h"

#include "gateway/PcHttpConfig.h"
#include "gateway/PcSystemConfig.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "scenes/payment/PsPaymentFrequency.h"
#include "scenes/payment/PsPaymentTimesSelect.h"

namespace zorv::PaymentSceneChoice {

namespace {

// Both conditions are needed: with another reader type, or with three-way reading off, each method
// keeps its own definition.
bool cardReadingCoversContactless() {
    return PcHttpConfig::instance().cardThreeWay() &&
           PcSystemConfig::cardReaderType() == CardReaderType::MP200;
}

} // namespace

std::shared_ptr<Definition> planDefinition() {
    const PaymentMethod& recorded = PmTransactionEntity::instance().paymentMethod;
    const PmPaymentConfigEntity& config = PmPaymentConfigEntity::instance();
    if (cardReadingCoversContactless() && recorded == PaymentMethod::credit())
        return config.mergedCardDefinition();
    return config.definitionFor(recorded);
}

std::optional<Airline> airlineForMileageMethod(const PaymentMethod& method) {
    if (method == PaymentMethod::anaMileage())
        return Airline::ANA;
    if (method == PaymentMethod::unitedMileage())
        return Airline::United;
    if (method == PaymentMethod::otherMileage())
        return Airline::Other;
    return std::nullopt;
}

std::shared_ptr<PsPaymentTimesSelect> installmentCountScene(const Definition* definition) {
    auto scene = std::make_shared<PsPaymentTimesSelect>();
    // False asks for a number of instalments; sceneForSinglePlan sets true when a start month is
    // wanted instead.
    scene->selectMonthOrTimes = false;
    if (definition)
        if (const auto jpo = definition->jpoDefinitionFor(PaymentPlan::Installment))
            scene->selectionElements = jpo->installmentsTimes;
    return scene;
}

std::shared_ptr<BsSceneBase> sceneForSinglePlan(PaymentPlan plan, const Definition* definition) {
    // Recorded before the switch, so the session holds the plan by the time a scene is made, and
    // also when the result is null.
    PmTransactionEntity::instance().paymentPlan = plan;
    switch (plan) {
    case PaymentPlan::Lump:
    case PaymentPlan::LumpWithBonus:
    case PaymentPlan::Revolving:
        return PaymentSceneMakers::cardRead();
    case PaymentPlan::MonthWithBonus: {
        auto scene = std::make_shared<PsPaymentTimesSelect>();
        scene->selectMonthOrTimes = true;
        return scene;
    }
    case PaymentPlan::Installment:
        return installmentCountScene(definition);
    // These plans are listed instead of caught by a default, which lets a compiler warn when a new
    // plan has no case.
    case PaymentPlan::InstallmentWithBonus:
    case PaymentPlan::MultipleMonthsWithBonus:
    case PaymentPlan::InstallmentAndBonus:
    case PaymentPlan::MultipleMonthsAndBonus:
        break;
    }
    zlog(LogArea::Scene) << "no entry scene for plan" << PaymentPlans::jpoCode(plan);
    return nullptr;
}

std::shared_ptr<BsSceneBase> sceneForPaymentMethod(const PaymentMethod& method) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    const PaymentMethod& recorded = session.paymentMethod;
    std::shared_ptr<Definition> definition =
        PmPaymentConfigEntity::instance().definitionFor(recorded);

    // Must stay ahead of the plan count below: a definition with Lump and Installment would
    // otherwise open the plan choice, whereas UnionPay with Lump among its plans goes straight to
    // card reading.
    if (recorded == PaymentMethod::unionPay() && definition &&
        definition->paymentPlans().contains(PaymentPlan::Lump)) {
        session.paymentPlan = PaymentPlan::Lump;
        return PaymentSceneMakers::cardRead();
    }
    if (method.isBarcode())
        return PaymentSceneMakers::readQRPayment(method, session.amount);
    // The argument decides that a member number is asked for, but the airline comes from the
    // recorded method, with Other used when that is no mileage method.
    if (airlineForMileageMethod(method))
        return PaymentSceneMakers::memberNumberScene(
            airlineForMileageMethod(recorded).value_or(Airline::Other), session.amount,
            session.goodsDescription);
    // A card read three ways takes the plans of the card and contactless
    // definitions joined, whichever method brought it here.
    if (cardReadingCoversContactless())
        definition = PmPaymentConfigEntity::instance().mergedCardDefinition();
    else if (!definition)
        return nullptr;
    if (definition) {
        // A single plan leaves nothing to ask: Lump alone leads to card reading, while Lump and
        // Installment together fall through to PsPaymentFrequency. An empty list falls through
        // too.
        const QList<PaymentPlan> plans = definition->paymentPlans();
        if (plans.size() == 1)
            return sceneForSinglePlan(plans.front(), definition.get());
    }
    if (const auto airline = airlineForMileageMethod(recorded))
        return PaymentSceneMakers::memberNumberScene(*airline, session.amount,
                                                     session.goodsDescription);
    return std::make_shared<PsPaymentFrequency>();
}

void push(BsSceneBase* from, std::shared_ptr<BsSceneBase> next) {
    // No scene is an ordinary answer of the functions above, so it ends silently, unlike a missing
    // changer, which is logged.
    if (!next)
        return;
    BcSceneChangerController* changer = from ? from->sceneChanger() : nullptr;
    if (!changer) {
        zlog(LogArea::Scene) << "ERROR" << from << "has no scene changer to push on";
        return;
    }
    changer->pushSceneWithStyle(std::move(next), BcSceneChangerTransitionStyle::SlideRightToLeft);
}

} // namespace zorv::PaymentSceneChoice
