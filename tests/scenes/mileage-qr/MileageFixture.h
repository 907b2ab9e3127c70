#pragma once

#include "scenes/payment/EntryFixture.h"

#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/mileage-qr/MemberNumberScene.h"
#include "sim/gateway/FakeGateway.h"

namespace zorv {
class AlertController;
class Button;
} // namespace zorv

namespace zorv::test {

// A member-number scene of a kind not under test: it only records that it
// was made and what it was given.
class OtherMemberScene : public MemberNumberScene {
    Q_OBJECT
public:
    explicit OtherMemberScene(Kind kind) : kind(kind) {}
    Kind kind;
    QString retryInputCode() const override { return QStringLiteral("-"); }
    void showRetryInputAlert(const QString&) override {}
};

// The entry fixture with the mileage scenes installed, the real result
// scenes, and a fake gateway the library talks to.
class MileageTest : public EntryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The session as a mileage payment of `methodCode` starts it.
    static void startPayment(const char* methodCode);
    // Card and camera scenes are stand-ins (they record their kind).
    void standInFor(MemberNumberScene::Kind kind);
    std::shared_ptr<AlertController> alert() const;
    QString alertText() const;
    // Taps the alert button titled `title`; false when none comes.
    bool tapAlertButton(const QString& title);
    // Pastes `text` into `field` as a person does.
    static void paste(QWidget* field, const QString& text);
    int accrualsSent() const;
    const sim::RecordedRequest* lastAccrual() const;
    // The goods of the result scene on top (success or failure), or null.
    const MileInputGoodsInfo* resultGoods() const;
    bool onFailureScene() const;
    bool onSuccessScene() const;
    // The host asks for the result screens ("completeView"); without it
    // the result scene stays transparent while the operation ends.
    static void showResultScreens();
    // The result scene on top is what a person sees: opaque and drawn over
    // the scene it covers.
    bool resultScreenInFront() const;
    // Shows `first` on the library's own screen over a host scene, as the
    // payment operation does: the reader transactions need that screen.
    void presentInLibraryScreen(std::shared_ptr<BsSceneBase> first);

    sim::FakeGateway gateway;
    std::shared_ptr<ViewController> hostRoot;
    std::unique_ptr<PcSdkSceneController> operation;
};

} // namespace zorv::test
