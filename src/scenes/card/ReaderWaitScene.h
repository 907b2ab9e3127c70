#pragma once

#include "scenes/framework/PsPaymentSceneBase.h"
#include "transaction/TransactionScenes.h"

#include <QLabel>
#include <QPointer>

namespace zorv {

// A wait while the cardholder acts on the MP200 itself (PIN, chip
// application): the amount, the reader's state and a way to stop. Every
// appearance hands the reader back to the session's transaction; stopping
// tells the reader and ends the payment as a failure "9001".
class ReaderWaitScene : public PsPaymentSceneBase, public ITransactionScene {
    Q_OBJECT
public:
    using PsPaymentSceneBase::PsPaymentSceneBase;

    QPointer<QLabel> totalPriceLabel;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewDidAppear(bool animated) override;

protected:
    // Cancels at the reader, records the cancel and shows the failure scene
    // (none without a changer); over an approval the card holds, once that
    // is withdrawn.
    void stopPayment();
    bool readingTakesEnding(const PersonEnding& ending) override;
};

} // namespace zorv
