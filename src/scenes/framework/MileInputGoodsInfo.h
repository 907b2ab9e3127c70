#pragma once

#include "scenes/framework/PsPaymentSceneBase.h"

#include <QString>
#include <optional>

namespace zorv {

enum class Airline { ANA, United, Other };

// The goods and result of a mileage accrual. The mileage scenes derive from
// it; the next-scene selection also uses a bare one, never shown, to carry an
// accrual's result into the result scene.
class MileInputGoodsInfo : public PsPaymentSceneBase {
    Q_OBJECT
public:
    explicit MileInputGoodsInfo(const QString& nibName = {}) : PsPaymentSceneBase(nibName) {}

    std::optional<Airline> airline;
    qint64 amount = 0;
    QString goodsDescription;
    QString paymentTime;
    QString orderID;
    QString receiptURL;
    QString paymentMethodCode;
    QString amcNumber;
    QString mileageMembershipNo;
    QString usageType;
    QString lastUseDate;
};

} // namespace zorv
