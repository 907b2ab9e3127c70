#include "scenes/card/CardScenes.h"

#include "platform/ui/LayoutLoader.h"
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
#include "transaction/TransactionScenes.h"

namespace zorv {

void installCardScenes() {
    LayoutLoader::registerClass<TouchDrawingView>(QStringLiteral("TouchDrawingView"));
    SelectNextScene::setPaymentSuccessFactory([] { return std::make_shared<PsPaymentSuccess>(); });
    SelectNextScene::setPaymentFailureFactory([] { return std::make_shared<PsPaymentFailure>(); });
    SelectNextScene::setSignatureFactory(
        [](bool unionPay,
           const SelectNextScene::SignatureValues& values) -> std::shared_ptr<BsSceneBase> {
            if (!unionPay)
                return std::make_shared<PsSignature>();
            auto scene = std::make_shared<PsSignatureCupShinhan>();
            scene->readerDeviceSN = values.readerDeviceSN.value_or(QString());
            scene->PINblock = values.PINblock.value_or(QString());
            scene->readerCardInfo = values.readerCardInfo.value_or(QString());
            scene->readerKsn = values.readerKsn.value_or(QString());
            // The scene keeps its own copy of the reader's message.
            if (values.bluetoothData && *values.bluetoothData)
                scene->bluetoothData = std::make_shared<PcBlueToothData>(**values.bluetoothData);
            return scene;
        });
    TransactionScenes::setInputPINFactory([] { return std::make_shared<PsInputPIN>(); });
    TransactionScenes::setSelectICAppFactory([] { return std::make_shared<PsSelectICApp>(); });
    PaymentSceneMakers::setCardReadMaker([] { return std::make_shared<PsCardRead>(); });
}

} // namespace zorv
