#pragma once

#include "model/PaymentMethod.h"
#include "model/PaymentPlan.h"
#include "model/PmPaymentConfigEntity.h"
#include "scenes/framework/MileInputGoodsInfo.h"

#include <memory>
#include <optional>

namespace zorv {

class BsSceneBase;
class PsPaymentTimesSelect;

// Which scene follows once the payment's method is recorded in the session.
// The payment operation asks it for the first scene; the service selection
// and the amount entry ask it for the next one.
namespace PaymentSceneChoice {

using Definition = PmPaymentConfigEntity::PmPaymentDefinition;

// The definition whose plans the card payment of the session offers: for
// the card method under three-way reading on an MP200 the one joined from
// the card and contactless definitions, else the recorded method's own.
// Other methods never take the card's plans. May be null.
std::shared_ptr<Definition> planDefinition();

// The airline of a mileage method ("A01", "A02", "AZZ"); none for the others.
std::optional<Airline> airlineForMileageMethod(const PaymentMethod& method);

// The instalment-count scene with the counts `definition` lists for
// `Installment` (none when it lists none).
std::shared_ptr<PsPaymentTimesSelect> installmentCountScene(const Definition* definition);

// Stores the one plan of a definition in the session and gives its scene:
// card reading, the start month, the instalment count, or none for the plans
// the entry scenes do not offer.
std::shared_ptr<BsSceneBase> sceneForSinglePlan(PaymentPlan plan, const Definition* definition);

// The next scene for `method` (the session's recorded method), or none.
std::shared_ptr<BsSceneBase> sceneForPaymentMethod(const PaymentMethod& method);

// Pushes `next` on the changer of `from` with SlideRightToLeft; nothing
// without a scene or a changer.
void push(BsSceneBase* from, std::shared_ptr<BsSceneBase> next);

} // namespace PaymentSceneChoice

} // namespace zorv
