#pragma once

#include "gateway/PcHttpConfig.h"
#include "platform/ui/Button.h"
#include "reader/ipos-adapter/iPosReaderDelegate.h"
#include "scenes/framework/PpCardReaderStatus.h"
#include "scenes/mileage-qr/MemberNumberScene.h"
#include "transaction/ITransactionController.h"
#include "transaction/TransactionScenes.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

namespace zorv {

class PcMP200Transaction;

// The member card, swiped on the configured reader. On the MP200 a mileage
// transaction reads it and settles the accrual itself; the scene shows its
// progress and errors. On the iPos the scene drives the swipe and sends the
// accrual with the reader's encrypted track. The member number is never
// decoded here, and the track data and key serial never reach a log or a
// screen. The reading runs only while the scene is the one on screen.
class PsReadMenbersNumberCard : public MemberNumberScene,
                                public ITransactionController,
                                public PpCardReaderStatusChangedDelegate,
                                public ITransactionScene,
                                public iPosReaderDelegate {
    Q_OBJECT
public:
    explicit PsReadMenbersNumberCard(
        const QString& nibName = QStringLiteral("PsReadMenbersNumberCard"))
        : MemberNumberScene(nibName) {}
    ~PsReadMenbersNumberCard() override;

    QPointer<QLabel> titlebarTitle;
    QPointer<QLabel> cardReadLabel;
    QPointer<QLabel> cardReaderStatusLabel;
    QPointer<QLabel> cardReaderLampLabel;
    QPointer<QLabel> cardReadImage;
    QPointer<QLabel> errorMessageLabel;
    QPointer<Button> buttonManualInput;
    QPointer<Button> buttonQRCode;
    QPointer<Button> buttonStartReading;
    QPointer<Button> buttonCancel;
    QPointer<Button> buttonHome;
    QPointer<Button> buttonBack;

    bool mileIncompatibleError = false;
    const std::shared_ptr<PcMP200Transaction>& mp200TransactionObject() const {
        return mp200TransactionObject_;
    }
    // The picture on show, by its name without the tablet suffix.
    const QString& cardReadImageName() const { return cardReadImageName_; }

    virtual void checkMileageIncompatibility();
    // An MP200 is on the link for miles, its application not known yet.
    bool readerNotKnownForMiles() const;
    virtual void updateReaderImage();
    virtual void startObservingReader();
    virtual void stopObservingReader();
    void cardReaderStatusChanged(bool connected) override;
    void showErrorMessage(const QString& text) override;
    void requestFailed(const ICommonEntity* reply) override;
    void readerConnected(bool isPractice) override;
    void readerInfoReceived(bool isPractice) override;
    virtual void updateMP200Image();
    virtual void startMP200Transaction();
    virtual void stopMP200Transaction();
    virtual void transactionValueChanged(const QString& keyPath);
    virtual void showCardReadMode();
    virtual void showServerError();
    virtual void showReaderError();

    // ---- iPos ----
    virtual void updateIposImage();
    virtual void onReaderConnectionChanged(bool present);
    virtual void updateIposGuide(bool ready);
    virtual void attachIposReader();
    virtual void showIposReady();
    void iPosWaitingUser() override;
    virtual void goToFailure(const QString& message);
    virtual void resetReaderThenAlertFailure(const QString& message);
    virtual void resetReaderThenAlertRetry(const QString& message);
    void iPosSwipeRead(const ipos::PcIposCardInfo& cardData) override;
    virtual void requestMileAccrualByCard(const ipos::PcIposCardInfo& cardData);
    void iPosRequestOnlineProcess(const ipos::PcIposCardInfo& cardData) override;
    void iPosRequestSelectEmvApp(const QStringList& apps) override;
    void iPosBatchData(const ipos::PcIposCardInfo& cardData) override;
    void iPosChangeReaderState(iPosReaderState state, std::optional<TransactionResult> result,
                               std::optional<ErrorPrefix> error) override;
    void iPosRequestDisplay(qint64 display) override;

    QString retryInputCode() const override { return QStringLiteral("115"); }
    // A new swipe starts once the merchant has read the message, while the
    // card scene is the one on screen.
    void showRetryInputAlert(const QString& message) override;
    virtual void switchToQrScene();
    virtual void switchToManualScene();

    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::MemberCard;
    }

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

public slots:
    void onTapStart(QObject* sender = nullptr);
    void onReturn(QObject* sender = nullptr);
    void onCancel(QObject* sender = nullptr);
    void changeQrCode(QObject* sender = nullptr);
    void changeInput(QObject* sender = nullptr);

protected:
    bool readingTakesEnding(const PersonEnding& ending) override;

private:
    void showPicture(const QString& name);
    // The guidance under the picture, and the start button: neither is
    // there once the view has gone.
    void showGuide(const char* key);
    void enableStart(bool enabled);
    bool isActiveCardScene() const;
    // A new swipe may start, as far as the scene and the money go: neither
    // the person's stop, a refused microphone, a card with the gateway nor
    // the payment's money (out, or an ending decided) stands in its way.
    bool readingMayStart() const;
    // False while the accrual or its inquiry decides, or the MP200
    // transaction's ending does: the person's `what` waits.
    bool moneyLetsGo(const char* what);
    void switchAfterReset(Kind kind);
    // The reader's word (a swipe, a state) that must move nothing now.
    bool dropsReaderWord(const char* what) const;
    // Cancel or Back on the iPos: false where the tap must do nothing.
    bool personStops();
    void activeSceneChanged();
    std::weak_ptr<PsReadMenbersNumberCard> weakSelf();
    // The reader this scene works with: the one it attached, before that
    // the configured one.
    bool onMP200() const;
    // Lets go of the reader attached, as it was attached: the reader
    // configured now may be another.
    void detachReader();

    std::shared_ptr<PcMP200Transaction> mp200TransactionObject_;
    QString cardReadImageName_;
    // The reader attached while the scene is the one on screen.
    std::optional<CardReaderType> readerPath_;
    // From the start tap until the reader is ready again. The start button
    // is also off before the reader is first ready, which is no swipe.
    bool swipeUnderWay_ = false;
    // The swiped card went to the gateway with the accrual: the reading is
    // over until the next Start, and the reader's word ends nothing.
    bool cardWithGateway_ = false;
    // Cancel or Back reset the reader: whatever it reports then is dropped.
    bool personStopped_ = false;
    // Refused, the payment has ended: a reader coming ready later offers no Start.
    bool microphoneRefused_ = false;
    Subscription modeObservation_;
    Subscription serverErrorObservation_;
    Subscription readerErrorObservation_;
    QMetaObject::Connection changerConnection_;
    // Kept alive without its view (an answer still on its way holds the
    // scene once the library's window has gone), the scene lets go of its
    // reader as it would on leaving the screen.
    QMetaObject::Connection viewGone_;
};

} // namespace zorv
