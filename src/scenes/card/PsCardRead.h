#pragma once

#include "platform/foundation/Observable.h"
#include "platform/ui/Button.h"
#include "scenes/framework/PsPaymentSceneBase.h"
#include "transaction/ITransactionController.h"
#include "transaction/TransactionScenes.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <memory>

namespace zorv {

class PcMP200Transaction;

// Asks for the card and follows the MP200 transaction it starts until the
// payment moves on: the picture and guidance follow the way of reading, the
// hint line the gateway's and the reader's last word.
//
// The scene keeps one transaction from its first appearance until it leaves
// its changer: scenes laid over it (PIN, application choice, signature,
// results, the wait overlay) neither end nor restart the reading.
class PsCardRead : public PsPaymentSceneBase,
                   public ITransactionController,
                   public PpCardReaderStatusChangedDelegate,
                   public ITransactionScene {
    Q_OBJECT
public:
    PsCardRead() : PsPaymentSceneBase(QStringLiteral("PsCardRead")) {}
    ~PsCardRead() override;

    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> askCardLabel;
    QPointer<QLabel> cardReadLabel;
    QPointer<QLabel> totalPriceLabel;
    QPointer<QLabel> labelTotalPriceText;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;
    QPointer<QLabel> cardReadImage;
    QPointer<QLabel> errorMessageLabel;
    QPointer<Button> buttonStartReading;
    QPointer<Button> buttonCancel;
    QPointer<Button> buttonHome;
    QPointer<Button> buttonBack;

    bool alreadyDialogAtCup() const { return alreadyDialogAtCup_; }
    const std::shared_ptr<PcMP200Transaction>& mp200TransactionObject() const {
        return mp200TransactionObject_;
    }
    // The picture on show, by its name without the tablet suffix.
    const QString& cardReadImageName() const { return cardReadImageName_; }

    virtual void updateReaderImage();
    virtual void startObservingReader();
    virtual void stopObservingReader();
    void cardReaderStatusChanged(bool connected) override;
    virtual void showUnionPayNoticeOnce();
    void showErrorMessage(const QString& text) override;
    void requestFailed(const ICommonEntity* reply) override;
    void readerConnected(bool isPractice) override;
    virtual void startMP200Reading(bool isPractice);
    virtual void sendMP200StartMessage(bool isPractice, bool isThreeWay);
    void readerInfoReceived(bool isPractice) override;
    virtual void updateCardReadImage();
    virtual void addTransactionObservers();
    virtual void removeTransactionObservers();
    virtual void transactionValueChanged(const QString& keyPath);
    virtual void showCardReadMode();
    virtual void showServerError();
    virtual void showReaderError();

    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::CardReading;
    }

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

public slots:
    void onReturn(QObject* sender = nullptr);
    void onCancel(QObject* sender = nullptr);

private:
    void showPicture(const QString& name);
    void versionChanged();

    bool alreadyDialogAtCup_ = false;
    std::shared_ptr<PcMP200Transaction> mp200TransactionObject_;
    QString cardReadImageName_;
    Subscription versionObservation_;
    Subscription modeObservation_;
    Subscription serverErrorObservation_;
    Subscription readerErrorObservation_;
};

} // namespace zorv
