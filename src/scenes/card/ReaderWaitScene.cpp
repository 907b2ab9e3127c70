#include "scenes/card/ReaderWaitScene.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "scenes/framework/SelectNextScene.h"
#include "transaction/PcMP200Transaction.h"

namespace zorv {

void ReaderWaitScene::bindOutlets(OutletBinder& b) {
    b.bind("totalPriceLabel", totalPriceLabel);
    b.bind("cardReaderStatusLabel", cardReaderStatusLabel);
    b.bind("cardReaderLampLabel", cardReaderLampLabel);
}

void ReaderWaitScene::viewDidLoad() {
    PsPaymentSceneBase::viewDidLoad();
    setupReaderStatusIndicator(cardReaderStatusLabel, cardReaderLampLabel);
}

void ReaderWaitScene::setupContents() {
    PsPaymentSceneBase::setupContents();
    // The amount is there from the first frame, not only once the scene has
    // come fully on screen.
    totalPriceLabel->setText(PmTransactionEntity::instance().amountText());
}

void ReaderWaitScene::viewDidAppear(bool animated) {
    PsPaymentSceneBase::viewDidAppear(animated);
    auto& session = PmTransactionEntity::instance();
    totalPriceLabel->setText(session.amountText());
    // Without a transaction there is no reader dialogue to go on with.
    if (const auto t = session.mp200TransactionObject)
        t->resumeTransaction(false);
}

void ReaderWaitScene::stopPayment() {
    personEndsPayment(PersonEnding::stopped());
}

bool ReaderWaitScene::readingTakesEnding(const PersonEnding& ending) {
    // While money is out, the transaction ends the payment once it settles.
    const auto t = PmTransactionEntity::instance().mp200TransactionObject;
    return t && t->personStops(ending);
}

} // namespace zorv
