#pragma once

#include "platform/accessory/Accessory.h"
#include "platform/ui/Window.h"
#include "reader/mp200/PcBlueToothData.h"
#include "scenes/framework/PsPaymentSceneBase.h"
#include "scenes/framework/PsResultBase.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/mp200/Mp200Simulator.h"
#include "transaction/ITransactionController.h"
#include "transaction/PcMP200Transaction.h"
#include "transaction/TransactionScenes.h"
#include "zorv/ZorvParams.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

class QLabel;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace zorv {
class AlertController;
class PcSdkSceneController;
} // namespace zorv

namespace zorv::test {

// A scene of the card flow as the transaction sees it: a role and a caption.
// Until the card scenes exist these stand in for them (tests only).
class StandInScene : public PsPaymentSceneBase, public ITransactionScene {
    Q_OBJECT
public:
    StandInScene(TransactionSceneRole role, QString caption)
        : role_(role), caption_(std::move(caption)) {}
    TransactionSceneRole transactionSceneRole() const override { return role_; }
    void viewDidAppear(bool animated) override;
    int appearances = 0;

protected:
    QWidget* loadView() override;

private:
    TransactionSceneRole role_;
    QString caption_;
};

// The card-reading scene's MP200 start: it makes the transaction, keeps it
// in the session, tells the reader to wait, sets the card-read mode and
// starts; on the reader's connection it sends the transaction start message.
class CardReadStandIn : public StandInScene, public ITransactionController {
    Q_OBJECT
public:
    CardReadStandIn() : StandInScene(TransactionSceneRole::CardReading, "Present the card") {}
    std::shared_ptr<PcMP200Transaction> startMp200(const std::shared_ptr<CardReadStandIn>& self);

    void showErrorMessage(const QString& text) override { errorTexts.append(text); }
    void requestFailed(const ICommonEntity* reply) override {
        failedReplies.append(reply != nullptr);
    }
    void readerConnected(bool isPractice) override;
    void readerInfoReceived(bool) override { ++infoReceived; }

    QStringList errorTexts;
    QList<bool> failedReplies;
    int connected = 0;
    int infoReceived = 0;
};

// The signature scene: the customer signs, the capture carries the
// signature and the success scene follows. The UnionPay one, which sends the
// payment itself, goes straight to the success scene.
class SignatureStandIn : public StandInScene {
    Q_OBJECT
public:
    explicit SignatureStandIn(bool unionPay)
        : StandInScene(unionPay ? TransactionSceneRole::CupSignature
                                : TransactionSceneRole::Signature,
                       QStringLiteral("Please sign")),
          unionPay_(unionPay) {}
    // Off: the scene stays until the test moves on.
    static inline bool completes = false;
    void viewDidAppear(bool animated) override;

private:
    bool unionPay_;
};

// A result scene that ends the payment the way the real ones do: by the
// session's finish status once it has appeared.
class ResultStandIn : public PsResultBase {
    Q_OBJECT
public:
    ResultStandIn(const QString& layout, QString status)
        : PsResultBase(layout), status_(std::move(status)) {}
    void viewDidAppear(bool animated) override;

private:
    QString status_;
};

// A window with the library's screen over it (a screen driver standing in
// for the payment operation, answering once through its finish family), an
// MP200 simulator on a local socket, and a fake gateway on 127.0.0.1.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the card-reading stand-in; `plugIn` attaches the reader first.
    void showCardRead(bool plugIn = true);
    // Starts the MP200 transaction as the card-reading scene does.
    std::shared_ptr<PcMP200Transaction> startTransaction();
    void plugInReader();
    void unplugReader();
    // The reader sends `object` (JSON keys) in its form.
    void readerSends(const QJsonObject& object);
    // A message as the link hands it over.
    static PcBlueToothDataPtr message(const QJsonObject& object);
    // Waits until the changer is idle and the reader's messages are in.
    bool settle(int ms = 3000);
    // The alert on screen, or null.
    std::shared_ptr<AlertController> alert() const;
    QString alertText() const;
    // Taps the alert's only button; false when there is none.
    bool tapAlert();
    // Taps the button titled `title` of the alert on screen.
    bool tapAlertButton(const QString& title);
    ViewController* activeScene() const;
    bool waitForAnswer(int ms = 8000);
    QStringList sentToReader() const;
    const sim::RecordedRequest* lastRequest(TransactionCommandType command) const;

    std::unique_ptr<Window> window;
    std::shared_ptr<ViewController> hostRoot;
    std::unique_ptr<PcSdkSceneController> operation;
    std::vector<ZorvResponseDictionary> answers;
    std::shared_ptr<CardReadStandIn> cardRead;
    std::shared_ptr<PcMP200Transaction> transaction;
    sim::Mp200Simulator reader;
    sim::FakeGateway gateway;
    QString socketName;
    AccessoryPtr accessory;
    // The stand-in payment operation answers when a scene sets the finish status.
    bool endOnFinishStatus = true;
    int pinScenes = 0;
    std::weak_ptr<AlertController> lastTapped_;
    int icScenes = 0;
};

} // namespace zorv::test
