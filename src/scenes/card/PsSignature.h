#pragma once

#include "gateway/requests/MoneyPass.h"
#include "model/BmEntity.h"
#include "platform/ui/Button.h"
#include "scenes/card/TouchDrawingView.h"
#include "scenes/framework/PsPaymentSceneBase.h"
#include "transaction/TransactionScenes.h"

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>

namespace zorv {

class PmInquiry;

// The cardholder agrees to the amount and signs; the signature goes to the
// gateway with the request that completes the payment (the capture of the
// authorised order, or on the iPos chip path the EMV advice). An answer in
// doubt is settled by asking the gateway about the order, as often as the
// user wants; the scene then moves on to the success or the failure scene.
//
// Once a signature has gone out the scene only moves forward: a second
// Submit, Return or Cancel is ignored, so one payment is never completed, or
// cancelled, twice.
//
// Return over an approval the payment holds (the order this signature would
// capture or complete) withdraws it first: the card-reading scene it goes
// back to starts from nothing standing. A withdrawal refused or unanswered
// ends the payment as an order that may stand.
class PsSignature : public PsPaymentSceneBase, public ITransactionScene {
    Q_OBJECT
public:
    // Sends the EMV advice with the signature for the iPos chip path; the
    // iPos reader module installs it. It calls `success` with the reply, or
    // `failure` with the refusal's entity (none when no answer came). Until
    // one is installed, the order is settled by inquiry instead. It goes out
    // through the payment's ledger, as the capture does.
    using AdviceSender = std::function<void(const MoneyPass& pass, const QByteArray& signature,
                                            std::function<void(EntityPtr)> success,
                                            std::function<void(EntityPtr)> failure)>;
    static void setIposAdviceSender(AdviceSender sender);

    PsSignature() : PsPaymentSceneBase(QStringLiteral("PsSignature")) {}

    QPointer<QLabel> titlebarTitle;
    QPointer<Button> buttonClear;
    QPointer<Button> buttonSubmit;
    QPointer<Button> buttonCheckMark;
    QPointer<Button> buttonCancel;
    QPointer<QLabel> labelAmount;
    QPointer<QLabel> labelSignatureHint;
    QPointer<TouchDrawingView> canvasView;

    bool checkBoxStatus() const { return checkBoxStatus_; }
    void setCheckBoxStatus(bool checked);
    // A signature has gone to the gateway (or practice mode has ended).
    bool isSubmitted() const { return submitted_; }

    virtual void showHint(bool show);
    virtual void hideHints();
    virtual void completePracticeMode();
    virtual void submitSignature(const QByteArray& signature);
    virtual void sendCapture(const QByteArray& signature);
    virtual void sendIposAdviceWithSignature(const QByteArray& signature);
    virtual void storeResult(const EntityPtr& reply);
    virtual void handleRequestError(const EntityPtr& reply);
    virtual void storeInquiryResult(const BmEntity* reply);
    virtual void handleCommunicationFailure(bool gaveUp, const std::shared_ptr<PmInquiry>& reply);
    virtual void sendInquiry();
    virtual void showRetryAlert();
    virtual void goToFailure();
    // What the inquiry's answer decides (also for an answer read elsewhere).
    void decideOnInquiry(const std::shared_ptr<PmInquiry>& reply);

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::Signature;
    }
    // Nobody will sign: the approval is withdrawn as on Cancel, unless a
    // signature has gone out already (or Return's withdrawal) and its answer
    // decides.
    void leaveUnattended() override { onCancel(); }

public slots:
    void onClear(QObject* sender = nullptr);
    void onSubmit(QObject* sender = nullptr);
    void onCheckBox(QObject* sender = nullptr);
    void onReturn(QObject* sender = nullptr);
    void onCancel(QObject* sender = nullptr);

protected:
    // Nothing went out for the signature: Submit, Return and Cancel work again.
    void withdrawSubmission() { submitted_ = false; }

private:
    std::shared_ptr<PsSignature> strongSelf();
    // Return over a held approval: withdrawn, then back to the card.
    void withdrawThenReturn();
    // Portrait first, then `next` with the scene held as the caller chose.
    void leavePortrait(std::function<void()> next);

    bool checkBoxStatus_ = false;
    bool submitted_ = false;
};

} // namespace zorv
