/*
 * Builds the closing scene of a payment, fills it with the goods values and hands it to
 * pushWhenIdle, through which the show calls here reach the changer. The factories sit in one
 * holder shared by the whole process, so a factory must be installed before the show call that is
 * to use it. A missing result factory falls back to a bare PsResultBase, while a missing signature
 * factory ends the call with a log line. Values are copied before the push, so a scene waiting for
 * its turn keeps what it was given.
 */
#include "scenes/framework/SelectNextScene.h"

#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Device.h"
#include "scenes/framework/PsResultBase.h"

#include <QPointer>
#include <QTimer>

namespace zorv {

namespace {

struct Factories {
    SelectNextScene::ResultFactory success;
    SelectNextScene::ResultFactory failure;
    SelectNextScene::SignatureFactory signature;
};

// The holder is built on first use, so a setter called during static initialisation still finds it
// ready.
Factories& factories() {
    static Factories f;
    return f;
}

// The layout name matters only in the fallback; an installed factory chooses its own scene.
std::shared_ptr<MileInputGoodsInfo> makeResult(const SelectNextScene::ResultFactory& factory,
                                               const char* layout) {
    if (factory)
        return factory();
    return std::make_shared<PsResultBase>(QString::fromLatin1(layout));
}

// usageType and lastUseDate are left out here; showPaymentSuccess adds them itself, so a failure
// scene does not receive them.
void copyGoods(MileInputGoodsInfo& to, const MileInputGoodsInfo& from) {
    to.airline = from.airline;
    to.amount = from.amount;
    to.goodsDescription = from.goodsDescription;
    to.paymentTime = from.paymentTime;
    to.orderID = from.orderID;
    to.receiptURL = from.receiptURL;
    to.amcNumber = from.amcNumber;
    to.mileageMembershipNo = from.mileageMembershipNo;
}

} // namespace

void SelectNextScene::setPaymentSuccessFactory(ResultFactory factory) {
    factories().success = std::move(factory);
}
void SelectNextScene::setPaymentFailureFactory(ResultFactory factory) {
    factories().failure = std::move(factory);
}
void SelectNextScene::setSignatureFactory(SignatureFactory factory) {
    factories().signature = std::move(factory);
}

// Every attempt, retries included, runs the same tests in this order. A scene that is no longer
// wanted or meets a disabled changer is dropped for good, and its completion does not run.
void SelectNextScene::pushWhenIdle(BcSceneChangerController* changer,
                                   std::shared_ptr<ViewController> scene,
                                   std::function<void()> completion, std::function<bool()> wanted) {
    if (!changer || !scene)
        return;
    if (wanted && !wanted()) {
        zlog(LogArea::Scene) << "scene no longer wanted; not shown";
        return;
    }
    if (!changer->enable()) {
        zlog(LogArea::Scene) << "scene changer disabled; end scene not shown";
        return;
    }
    if (changer->isAnimating()) {
        QPointer<BcSceneChangerController> weak(changer);
        // With the changer as the timer's context, its destruction cancels the retry, and the
        // captured pointer keeps the scene alive between tries. A change with 40 ms left takes
        // three polls of 16 ms, so the push goes out after about 48 ms.
        QTimer::singleShot(retryPollMs, changer, [weak, scene, completion, wanted] {
            pushWhenIdle(weak.data(), scene, completion, wanted);
        });
        return;
    }
    changer->pushSceneWithStyle(std::move(scene), BcSceneChangerTransitionStyle::SlideRightToLeft,
                                std::move(completion));
}

void SelectNextScene::showPaymentFailure(BcSceneChangerController* changer,
                                         const MileInputGoodsInfo* goodsInfo) {
    if (!changer)
        return;
    auto scene = makeResult(factories().failure, "PsPaymentFailure");
    if (goodsInfo)
        copyGoods(*scene, *goodsInfo);
    pushWhenIdle(changer, scene);
}

void SelectNextScene::showPaymentSuccess(BcSceneChangerController* changer,
                                         const MileInputGoodsInfo* goodsInfo) {
    if (!changer)
        return;
    auto scene = makeResult(factories().success, "PsPaymentSuccess");
    if (goodsInfo) {
        copyGoods(*scene, *goodsInfo);
        scene->usageType = goodsInfo->usageType;
        scene->lastUseDate = goodsInfo->lastUseDate;
    }
    pushWhenIdle(changer, scene);
}

// Goods come from the argument, results from the session's card facts. An absent fact becomes an
// empty string, which PsResultBase::setupContents takes as missing: an empty orderID, for example,
// empties the identifier line.
std::shared_ptr<MileInputGoodsInfo> SelectNextScene::makeGoodsInfo(const MileInputGoodsInfo& goods,
                                                                   bool withTime) {
    auto info = std::make_shared<MileInputGoodsInfo>();
    info->airline = goods.airline;
    info->amount = goods.amount;
    info->goodsDescription = goods.goodsDescription;
    const CardFacts& card = PmTransactionEntity::instance().card;
    if (withTime)
        info->paymentTime = card.paymentTime.value_or(QString());
    info->orderID = card.orderID.value_or(QString());
    info->receiptURL = card.receiptStoredURL.value_or(QString());
    info->amcNumber = card.amcNumber;
    info->mileageMembershipNo = card.mileageMembershipNo;
    info->usageType = card.usageType.value_or(QString());
    info->lastUseDate = card.lastUseDate.value_or(QString());
    return info;
}

void SelectNextScene::showSignature(BcSceneChangerController* changer, bool unionPay,
                                    const SignatureValues& values, std::function<void()> shown) {
    if (!changer)
        return;
    const auto& factory = factories().signature;
    if (!factory) {
        zlog(LogArea::Scene) << "no signature scene installed";
        return;
    }
    // Outside the UnionPay path the factory gets an empty set, whatever values the caller passed.
    std::shared_ptr<BsSceneBase> scene = factory(unionPay, unionPay ? values : SignatureValues{});
    if (!scene)
        return;
    // The capture holds the scene until the push has ended; landscape is requested then, before
    // the caller's callback runs.
    pushWhenIdle(changer, scene, [scene, shown = std::move(shown)] {
        scene->requestOrientation(InterfaceOrientation::LandscapeLeft);
        if (shown)
            shown();
    });
}

} // namespace zorv
