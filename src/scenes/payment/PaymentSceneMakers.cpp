/*
 * Holds one process-wide table of scene factories, so the entry scenes can open scenes without
 * including their classes. Installers fill the table through the setters, and a later call
 * replaces the earlier factory. The scene functions all go through make, which yields null for an
 * empty entry, so installation must come before the first request and callers must expect null.
 * The table has no lock, so setters and requests must not overlap on different threads.
 */
#include "scenes/payment/PaymentSceneMakers.h"

#include "platform/foundation/Log.h"
#include "scenes/framework/BsSceneBase.h"

namespace zorv {

namespace {

struct Makers {
    PaymentSceneMakers::CardReadMaker cardRead;
    PaymentSceneMakers::ReadQRPaymentMaker readQRPayment;
    PaymentSceneMakers::MileAccrualEnterMaker mileAccrualEnter;
    PaymentSceneMakers::MemberNumberSceneMaker memberNumberScene;
};

// A function-local static is built on first use, so a maker can be installed even while other
// static objects are still being initialised.
Makers& makers() {
    static Makers installed;
    return installed;
}

template <typename Maker, typename... Args>
std::shared_ptr<BsSceneBase> make(const Maker& maker, const char* scene, Args&&... args) {
    // Calling an empty std::function throws std::bad_function_call, so the test comes first; the
    // name in `scene` serves the log alone.
    if (!maker) {
        zlog(LogArea::Scene) << "ERROR no maker installed for" << scene;
        return nullptr;
    }
    return maker(std::forward<Args>(args)...);
}

} // namespace

void PaymentSceneMakers::setCardReadMaker(CardReadMaker maker) {
    makers().cardRead = std::move(maker);
}

void PaymentSceneMakers::setReadQRPaymentMaker(ReadQRPaymentMaker maker) {
    makers().readQRPayment = std::move(maker);
}

void PaymentSceneMakers::setMileAccrualEnterMaker(MileAccrualEnterMaker maker) {
    makers().mileAccrualEnter = std::move(maker);
}

void PaymentSceneMakers::setMemberNumberSceneMaker(MemberNumberSceneMaker maker) {
    makers().memberNumberScene = std::move(maker);
}

std::shared_ptr<BsSceneBase> PaymentSceneMakers::cardRead() {
    return make(makers().cardRead, "PsCardRead");
}

std::shared_ptr<BsSceneBase>
PaymentSceneMakers::readQRPayment(const PaymentMethod& selectedPaymentMethod, qint64 amount) {
    return make(makers().readQRPayment, "PsReadQRPayment", selectedPaymentMethod, amount);
}

std::shared_ptr<BsSceneBase> PaymentSceneMakers::mileAccrualEnter(Airline airline) {
    return make(makers().mileAccrualEnter, "PsMileAccrualEnter", airline);
}

std::shared_ptr<BsSceneBase>
PaymentSceneMakers::memberNumberScene(Airline airline, qint64 amount,
                                      const QString& goodsDescription) {
    return make(makers().memberNumberScene, "PsMileAccrualEnter.memberNumberScene", airline, amount,
                goodsDescription);
}

} // namespace zorv
