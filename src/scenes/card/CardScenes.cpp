#include "scenes/card/CardScenes.h"

#include "platform/ui/LayoutLoader.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSignature.h"
#include "scenes/card/TouchDrawingView.h"
#include "scenes/framework/SelectNextScene.h"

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
}

} // namespace zorv
