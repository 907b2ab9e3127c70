/*
 * Registers the factories of the mileage scenes, so that code holding only MemberNumberScene or
 * PaymentSceneMakers can open them. Each maker for a fixed kind builds a new scene per call, while
 * the general member-number maker first lets PsMileAccrualEnter choose the kind.
 */
#include "scenes/mileage-qr/MileageScenes.h"

#include "scenes/mileage-qr/PsMileAccrualEnter.h"
#include "scenes/mileage-qr/PsReadMenbersNumberCard.h"
#include "scenes/mileage-qr/PsReadMenbersNumberManual.h"
#include "scenes/mileage-qr/PsReadMenbersNumberQr.h"
#include "scenes/payment/PaymentSceneMakers.h"

namespace zorv {

void installMileageScenes() {
    using Kind = MemberNumberScene::Kind;
    MemberNumberScene::setMaker(Kind::Manual,
                                [] { return std::make_shared<PsReadMenbersNumberManual>(); });
    MemberNumberScene::setMaker(Kind::Card,
                                [] { return std::make_shared<PsReadMenbersNumberCard>(); });
    MemberNumberScene::setMaker(Kind::Qr, [] { return std::make_shared<PsReadMenbersNumberQr>(); });
    PaymentSceneMakers::setMileAccrualEnterMaker([](Airline airline) {
        auto scene = std::make_shared<PsMileAccrualEnter>();
        scene->airline = airline;
        return scene;
    });
    PaymentSceneMakers::setMemberNumberSceneMaker(
        [](Airline airline, qint64 amount, const QString& goodsDescription) {
            // The choice reads the session's payment method and the reader's state at this moment,
            // so the method must be in the session before this maker runs.
            std::shared_ptr<MemberNumberScene> scene = PsMileAccrualEnter::memberNumberScene();
            // A null scene is handed back as it is, so the caller must test the result.
            if (scene) {
                scene->airline = airline;
                scene->amount = amount;
                scene->goodsDescription = goodsDescription;
            }
            return scene;
        });
}

} // namespace zorv
