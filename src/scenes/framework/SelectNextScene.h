#pragma once

#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/MileInputGoodsInfo.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class PcBlueToothData;

// The one way to the end screens of a payment: failure, success, or the
// signature that comes before success. Every push uses SlideRightToLeft.
//
// A push that the changer refuses because a change is running is tried
// again when that change has ended, so a flow never stops short of its end
// screen (and of its answer to the host).
class SelectNextScene {
public:
    // What the reader gives the signature scene of the UnionPay path.
    struct SignatureValues {
        std::optional<QString> readerDeviceSN;
        std::optional<QString> PINblock;
        // The reader message the UnionPay signature scene sends its advice from.
        std::shared_ptr<PcBlueToothData> bluetoothData;
        std::optional<QString> readerCardInfo;
        std::optional<QString> readerKsn;
    };
    using ResultFactory = std::function<std::shared_ptr<MileInputGoodsInfo>()>;
    using SignatureFactory =
        std::function<std::shared_ptr<BsSceneBase>(bool unionPay, const SignatureValues& values)>;

    // The scenes of the card subsystem, installed by it. Until then the
    // result scenes are bare result bases on their layouts, and a signature
    // scene cannot be made (the flow goes on without one).
    static void setPaymentSuccessFactory(ResultFactory factory);
    static void setPaymentFailureFactory(ResultFactory factory);
    static void setSignatureFactory(SignatureFactory factory);

    static void showPaymentFailure(BcSceneChangerController* changer,
                                   const MileInputGoodsInfo* goodsInfo = nullptr);
    static void showPaymentSuccess(BcSceneChangerController* changer,
                                   const MileInputGoodsInfo* goodsInfo = nullptr);
    // What a mileage payment's result scene shows: the goods of `goods` (the
    // member scene's), and the accrual's result as the payment's card facts
    // hold it now: the answer that decided, or nothing once a refusal
    // offered another member. The scene holds no result of its own, so no
    // refused answer reaches a later screen. Without `withTime` the result
    // scene shows the current date.
    static std::shared_ptr<MileInputGoodsInfo> makeGoodsInfo(const MileInputGoodsInfo& goods,
                                                             bool withTime = true);
    // `shown` runs once the signature is on top.
    static void showSignature(BcSceneChangerController* changer, bool unionPay = false,
                              const SignatureValues& values = {}, std::function<void()> shown = {});

    // Pushes with SlideRightToLeft, again after the running change when the
    // changer is busy; `completion` runs once the push has ended. With
    // `wanted`, the scene is pushed only if it still holds when the push
    // would go out (the scene stands for something that may end meanwhile).
    static void pushWhenIdle(BcSceneChangerController* changer,
                             std::shared_ptr<ViewController> scene,
                             std::function<void()> completion = {},
                             std::function<bool()> wanted = {});

    static constexpr int retryPollMs = 16;

private:
    SelectNextScene() = delete;
};

} // namespace zorv
