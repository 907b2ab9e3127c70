/*
 * Sets the localized wallet title on the builder's argument just before the shared show runs, so a
 * title given earlier is overwritten.
 */
#include "scenes/payment/PsPaymentMethodSelect.h"

#include "model/PcLanguageManager.h"

namespace zorv {

void PsPaymentMethodSelect::Builder::show(BsSceneBase* from, BcSceneChangerTransitionStyle style,
                                          std::function<void()> completion) {
    argument->title = localizedString(QStringLiteral("Text_029_3"));
    AnyBuilder::show(from, std::make_shared<PsPaymentMethodSelect>(), style, std::move(completion));
}

} // namespace zorv
