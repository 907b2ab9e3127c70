/*
 * Sends a submitted signature down one of two paths. A read that is not a UnionPay chip read
 * becomes a fast payment through the ledger, whose reply goes to storeResult or
 * handleRequestError; a chip read goes to the installed advice sender, whose outcome picks the
 * success or failure scene. Where a path finds that nothing was sent, it calls withdrawSubmission
 * so that the user can act again.
 */
#include "scenes/card/PsSignatureCupShinhan.h"

#include "gateway/requests/PrFastPayment.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "scenes/framework/SelectNextScene.h"

#include <QPointer>

namespace zorv {

namespace {
// The one sender is shared by all scenes and built on first use. It starts empty, which
// submitSignature checks before calling it.
PsSignatureCupShinhan::CupAdviceSender& cupAdviceSender() {
    static PsSignatureCupShinhan::CupAdviceSender sender;
    return sender;
}
} // namespace

void PsSignatureCupShinhan::setCupAdviceSender(CupAdviceSender sender) {
    cupAdviceSender() = std::move(sender);
}

void PsSignatureCupShinhan::submitSignature(const QByteArray& signature) {
    if (!PmTransactionEntity::isUnionPayChipRead()) {
        sendFastPaymentWithSignature(signature);
        return;
    }
    if (!bluetoothData) {
        zlog(LogArea::Scene) << "chip read without a reader message; nothing to send";
        withdrawSubmission();
        return;
    }
    const CupAdviceSender& sender = cupAdviceSender();
    if (!sender) {
        zlog(LogArea::Scene) << "no UnionPay advice sender installed";
        withdrawSubmission();
        return;
    }
    // The completion holds the scene until it has run.
    auto self = std::static_pointer_cast<PsSignatureCupShinhan>(shared_from_this());
    sender(*bluetoothData, signature, [self](bool succeeded) {
        // Only a weak pointer goes into the orientation callback, so the callback does not keep
        // the scene alive; if the scene is gone by then, no next scene is shown.
        std::weak_ptr<PsSignatureCupShinhan> weak = self;
        self->requestOrientation(1, [weak, succeeded] {
            auto scene = weak.lock();
            if (!scene)
                return;
            if (succeeded)
                SelectNextScene::showPaymentSuccess(scene->sceneChanger());
            else
                SelectNextScene::showPaymentFailure(scene->sceneChanger());
        });
    });
}

void PsSignatureCupShinhan::sendFastPaymentWithSignature(const QByteArray& signature) {
    const PmTransactionEntity& session = PmTransactionEntity::instance();
    PrFastPayment request;
    request.setCardReaderId(readerDeviceSN);
    request.setAmount(session.amount);
    request.setOrderDescription(session.goodsDescription);
    request.setJpo(session.jpoCode());
    request.setWithCapture(true);
    request.setCaptureFlag(true);
    // Without a PIN the request carries no PIN block at all.
    if (!PINblock.isEmpty())
        request.setPinBlock(PINblock);
    request.setStripeData(readerCardInfo);
    request.setKsn(readerKsn);
    QPointer<PsSignatureCupShinhan> weak(this);
    // The outer lambda borrows request and signature by reference, so it may run only while this
    // function is still on the stack. The reply handlers can run later and therefore hold a copy
    // of the guarded pointer, which turns null once the scene is destroyed.
    const bool sent = ledger().send(PaymentLedger::Ask::NewOrder, "UnionPay fast payment",
                                    [&](const MoneyPass& pass) {
                                        request.sendWithSignature(
                                            pass, signature,
                                            [weak](std::shared_ptr<PmFastPayment> reply) {
                                                if (weak)
                                                    weak->storeResult(reply);
                                            },
                                            [weak](std::shared_ptr<PmFastPayment> reply) {
                                                if (weak)
                                                    weak->handleRequestError(reply);
                                            });
                                    });
    // False means no request went out, so no reply handler will move the scene on.
    if (!sent)
        withdrawSubmission();
}

} // namespace zorv
