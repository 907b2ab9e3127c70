#pragma once

#include "model/PaymentMethod.h"
#include "scenes/framework/MileInputGoodsInfo.h"

#include <functional>
#include <memory>

namespace zorv {

class BsSceneBase;

// The scenes the entry scenes lead to that other subsystems own: card
// reading, the QR wallet payment, the mileage-accrual entry and its
// member-number scene. Those subsystems install their makers; while one is
// missing, asking for its scene gives none and says so in the log.
class PaymentSceneMakers {
public:
    using CardReadMaker = std::function<std::shared_ptr<BsSceneBase>()>;
    using ReadQRPaymentMaker = std::function<std::shared_ptr<BsSceneBase>(
        const PaymentMethod& selectedPaymentMethod, qint64 amount)>;
    using MileAccrualEnterMaker = std::function<std::shared_ptr<BsSceneBase>(Airline airline)>;
    using MemberNumberSceneMaker = std::function<std::shared_ptr<BsSceneBase>(
        Airline airline, qint64 amount, const QString& goodsDescription)>;

    PaymentSceneMakers() = delete;

    static void setCardReadMaker(CardReadMaker maker);
    static void setReadQRPaymentMaker(ReadQRPaymentMaker maker);
    static void setMileAccrualEnterMaker(MileAccrualEnterMaker maker);
    static void setMemberNumberSceneMaker(MemberNumberSceneMaker maker);

    // `PsCardRead` on layout "PsCardRead".
    static std::shared_ptr<BsSceneBase> cardRead();
    // `PsReadQRPayment` on layout "PsReadQr" for the wallet and amount.
    static std::shared_ptr<BsSceneBase> readQRPayment(const PaymentMethod& selectedPaymentMethod,
                                                      qint64 amount);
    // `PsMileAccrualEnter` on layout "PsMileAccrualEnter" for the airline.
    static std::shared_ptr<BsSceneBase> mileAccrualEnter(Airline airline);
    // `PsMileAccrualEnter.memberNumberScene` with the accrual's goods.
    static std::shared_ptr<BsSceneBase> memberNumberScene(Airline airline, qint64 amount,
                                                          const QString& goodsDescription);
};

} // namespace zorv
