#pragma once

#include "model/PaymentMethod.h"
#include "scenes/payment/PsConditionSelect.h"

namespace zorv {

// The check list that picks the wallet a scanned code is charged to.
class PsPaymentMethodSelect : public PsConditionSelect {
    Q_OBJECT
public:
    explicit PsPaymentMethodSelect(const QString& nibName = QStringLiteral("PsConditionSelect"))
        : PsConditionSelect(nibName) {}

    // A row of one wallet, titled with its name in the language current
    // when the row is made.
    class Item : public AnyItem {
    public:
        Item(const PaymentMethod& method, bool checked)
            : AnyItem(method.name(), checked), paymentMethod(method) {}
        std::shared_ptr<AnyItem> clone() const override {
            return std::make_shared<Item>(paymentMethod, checked);
        }
        const PaymentMethod paymentMethod;
    };

    class Builder : public AnyBuilder<Item, Builder> {
    public:
        // Titled with the wallet choice's own title, whatever was set before.
        void show(BsSceneBase* from, BcSceneChangerTransitionStyle style,
                  std::function<void()> completion = {});
    };
};

} // namespace zorv
