#pragma once

#include "scenes/framework/BsSceneBase.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PersonEnding.h"
#include "scenes/framework/PpCardReaderStatus.h"

#include <QAbstractButton>
#include <QLabel>
#include <memory>
#include <optional>

namespace zorv {

// The base of the scenes of a payment flow: the reader status of the title
// bar, one rule for the cancel, home and back buttons, the cancel of the
// running payment, the keyboard observers and two message operations.
class PsPaymentSceneBase : public BsSceneBase {
    Q_OBJECT
public:
    explicit PsPaymentSceneBase(const QString& nibName = {})
        : BsSceneBase(nibName), ledger_(PaymentLedger::current()) {}

    // The money of the payment this scene was made for: every money request
    // the scene sends goes through it, and it outlives the scene.
    PaymentLedger& ledger() const { return *ledger_; }
    const std::shared_ptr<PaymentLedger>& sharedLedger() const { return ledger_; }

    PpCardReaderStatus* readerStatusIndicator() const { return readerStatusIndicator_.get(); }
    void setReaderStatusIndicator(std::unique_ptr<PpCardReaderStatus> indicator) {
        readerStatusIndicator_ = std::move(indicator);
    }
    bool closeOnUrlSchemeStart() const { return closeOnUrlSchemeStart_; }
    void setCloseOnUrlSchemeStart(bool v) { closeOnUrlSchemeStart_ = v; }

    // Creates the status part without a delegate unless the scene has one.
    void setupReaderStatusIndicator(QLabel* caption, QLabel* lamp);
    // Cancel shown, home hidden, back shown unless this is the root scene.
    void setupNavigationButtons(QAbstractButton* cancel, QAbstractButton* home,
                                QAbstractButton* back);
    // Answers false (the toast takes no answer).
    bool showToast(const QString& message);
    void showConnectionError(const std::optional<QString>& status, const QString& resultCode,
                             std::function<void()> handler = {});
    // Marks the payment cancelled; the payment operation ends it.
    void cancelPayment();
    // A person's hand that ends the payment (Cancel, Stop, an alert's or a
    // notice's button): the one way each of them ends it, asking the
    // payment's money first. A reading of this scene that waits for the
    // money takes the ending, and runs it once the money has settled (an
    // approval withdrawn first; its withdrawal refused, the order may stand);
    // with money out or standing and nothing here waiting for it, the money's
    // own ending answers and the tap changes nothing; with nothing out the
    // ending runs now.
    void personEndsPayment(const PersonEnding& ending);
    // Nobody is at the screen any more (the host took its window back): the
    // scene ends the payment the way a person leaving it would. By default
    // the reader's side of the payment is called off and the payment is
    // cancelled; a scene whose own way out does more says so.
    virtual void leaveUnattended();
    // The host took its window back while this scene is in the payment's
    // flow. A scene that reads the card and sends the money requests itself
    // ends the payment at once, as its reader giving up would, and answers
    // true; the stand-in then leaves only the result scenes. A scene stops
    // at once what only a person at it could use (a camera). By default the
    // scene leaves all that to the stand-in.
    virtual bool hostGaveUp() { return false; }

    void viewWillAppear(bool animated) override;

protected:
    // The scene's reading takes `ending` and waits for the money: true.
    // False: nothing of this scene waits for the money now.
    virtual bool readingTakesEnding(const PersonEnding&) { return false; }
    // The person's ending, now: cancelled, or the failure.
    virtual void runPersonEnding(const PersonEnding& ending);

private:
    std::unique_ptr<PpCardReaderStatus> readerStatusIndicator_;
    std::shared_ptr<PaymentLedger> ledger_;
    bool closeOnUrlSchemeStart_ = false;
};

} // namespace zorv
