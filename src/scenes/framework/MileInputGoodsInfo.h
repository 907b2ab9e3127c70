#pragma once

#include "scenes/framework/PsPaymentSceneBase.h"

#include <QString>
#include <optional>

namespace zorv {

enum class Airline { ANA, United, Other };

// The goods and result of a mileage accrual. The mileage scenes derive from
// it; the next-scene selection also uses a bare one, never shown, to carry an
// accrual's result into the result scene. Values travel by copy: each scene
// holds its own.
class MileInputGoodsInfo : public PsPaymentSceneBase {
    Q_OBJECT
public:
    explicit MileInputGoodsInfo(const QString& nibName = {}) : PsPaymentSceneBase(nibName) {}

    // Empty: the request makes a fresh reference when it is sent.
    QString orderReferenceId;
    qint64 amount = 0;
    qint64 milecountAmount = 0;
    QString goodsDescription;
    QString miles;
    QString timesMiles;
    QString paymentTime;
    QString orderID;
    QString receiptURL;
    QString amcNumber;
    QString mileageMembershipNo;
    std::optional<Airline> airline;
    bool placticeMode = false;
    QString usageType;
    QString lastUseDate;

    // What a switch from one member-number scene to another hands on: the
    // goods, never the result or the practice flag.
    void copyGoodsTo(MileInputGoodsInfo& next) const {
        next.airline = airline;
        next.amount = amount;
        next.milecountAmount = milecountAmount;
        next.goodsDescription = goodsDescription;
    }
};

} // namespace zorv
