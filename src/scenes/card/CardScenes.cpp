/*
 * Plugs this module's scenes and senders into static hooks of the classes that open scenes or
 * collect signatures. Apart from registering the canvas class, the function only stores lambdas: a
 * scene is built or an advice sent when a hook's owner calls one later, so the hooks have to be
 * filled before a payment reaches them. Scene makers return a new object at each call, so one
 * payment's scene state is not carried into the next. The two advice senders differ in their
 * source of card data: the UnionPay one is handed the reader's message, the iPos one reads the
 * reader link.
 */
#include "scenes/card/CardScenes.h"

#include "gateway/requests/PrEmvAdvice.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/LayoutLoader.h"
#include "reader/ipos/PcIposCardInfo.h"
#include "scenes/card/IposReaderLink.h"
#include "scenes/card/PsCardRead.h"
#include "scenes/card/PsInputPIN.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSelectICApp.h"
#include "scenes/card/PsSignature.h"
#include "scenes/card/PsSignatureCupShinhan.h"
#include "scenes/card/TouchDrawingView.h"
#include "scenes/framework/SelectNextScene.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "transaction/PcMP200TransactionCup.h"
#include "transaction/PcTransactionController.h"
#include "transaction/TransactionScenes.h"

namespace zorv {

void installCardScenes() {
    LayoutLoader::registerClass<TouchDrawingView>(QStringLiteral("TouchDrawingView"));
    SelectNextScene::setPaymentSuccessFactory([] { return std::make_shared<PsPaymentSuccess>(); });
    SelectNextScene::setPaymentFailureFactory([] { return std::make_shared<PsPaymentFailure>(); });
    SelectNextScene::setSignatureFactory(
        [](bool unionPay,
           const SelectNextScene::SignatureValues& values) -> std::shared_ptr<BsSceneBase> {
            // The ordinary signature scene is given none of `values`; just the UnionPay scene
            // takes the reader's data with it.
            if (!unionPay)
                return std::make_shared<PsSignature>();
            auto scene = std::make_shared<PsSignatureCupShinhan>();
            // A value that is absent arrives in the scene as an empty string, so from here on the
            // two cannot be told apart. `bluetoothData` is passed on as it came.
            scene->readerDeviceSN = values.readerDeviceSN.value_or(QString());
            scene->PINblock = values.PINblock.value_or(QString());
            scene->readerCardInfo = values.readerCardInfo.value_or(QString());
            scene->readerKsn = values.readerKsn.value_or(QString());
            scene->bluetoothData = values.bluetoothData;
            return scene;
        });
    // A chip card's UnionPay advice goes out on a transaction made for it and
    // never started, which lives until its answer has been handed on.
    PsSignatureCupShinhan::setCupAdviceSender([](const PcBlueToothData& message,
                                                 const QByteArray& signature,
                                                 std::function<void(bool)> completion) {
        // Two levels of pointer: the callback owns the holder, and the holder owns the
        // transaction. Resetting the inner pointer ends that ownership even while a copy of the
        // callback still exists, for instance inside the transaction itself, where capturing the
        // transaction directly would form a cycle.
        auto holder = std::make_shared<std::shared_ptr<PcMP200TransactionCup>>(
            std::make_shared<PcMP200TransactionCup>());
        (*holder)->sendEmvAdviceWithSignature(
            std::make_shared<PcBlueToothData>(message), signature,
            [holder, completion = std::move(completion)](bool succeeded) {
                // Calling an empty `std::function` throws, so a caller that wants no answer may
                // pass none.
                if (completion)
                    completion(succeeded);
                // Released on a later turn: the answer is still being handed
                // out from inside the transaction.
                mainAsync([holder] { holder->reset(); });
            });
    });
    // The iPos chip card's advice goes with the signature, from the reader's
    // card data of this trade.
    PsSignature::setIposAdviceSender([](const MoneyPass& pass, const QByteArray& signature,
                                        std::function<void(EntityPtr)> success,
                                        std::function<void(EntityPtr)> failure) {
        // Read when the signature is sent, not when the hook is installed, so the advice carries
        // what the reader holds at that moment.
        const ipos::PcIposCardInfo& card = IposReaderLink::current().cardData();
        const auto request = PcTransactionController::makeEmvAdviceRequest(
            card.cardReaderId, card.encrypedData, card.ksn, card.needSignature, QString());
        request->sendWithSignature(
            pass, signature,
            [success = std::move(success)](std::shared_ptr<PmEmvAdviceEntity> reply) {
                // Hands the advice entity on as the general entity pointer the signature scene
                // expects. Neither callback is tested before its call, so the scene must supply
                // both.
                success(std::move(reply));
            },
            [failure = std::move(failure)](std::shared_ptr<PmEmvAdviceEntity> reply) {
                failure(std::move(reply));
            });
    });
    TransactionScenes::setInputPINFactory([] { return std::make_shared<PsInputPIN>(); });
    TransactionScenes::setSelectICAppFactory([] { return std::make_shared<PsSelectICApp>(); });
    PaymentSceneMakers::setCardReadMaker([] { return std::make_shared<PsCardRead>(); });
}

} // namespace zorv
