#include "scenes/card/CardScenes.h"

#include "platform/ui/LayoutLoader.h"
#include "scenes/card/PsCardRead.h"
#include "scenes/card/PsInputPIN.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSelectICApp.h"
#include "scenes/card/PsSignature.h"
#include "scenes/card/TouchDrawingView.h"
#include "scenes/framework/SelectNextScene.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "transaction/TransactionScenes.h"

namespace zorv {

void installCardScenes() {
    LayoutLoader::registerClass<TouchDrawingView>(QStringLiteral("TouchDrawingView"));
    SelectNextScene::setPaymentSuccessFactory([] { return std::make_shared<PsPaymentSuccess>(); });
    SelectNextScene::setPaymentFailureFactory([] { return std::make_shared<PsPaymentFailure>(); });
    SelectNextScene::setSignatureFactory(
        [](bool unionPay, const SelectNextScene::SignatureValues&) -> std::shared_ptr<BsSceneBase> {
            // The UnionPay signature scene comes with the UnionPay flow.
            if (unionPay)
                return nullptr;
            return std::make_shared<PsSignature>();
        });
    TransactionScenes::setInputPINFactory([] { return std::make_shared<PsInputPIN>(); });
    TransactionScenes::setSelectICAppFactory([] { return std::make_shared<PsSelectICApp>(); });
    PaymentSceneMakers::setCardReadMaker([] { return std::make_shared<PsCardRead>(); });
}

} // namespace zorv
