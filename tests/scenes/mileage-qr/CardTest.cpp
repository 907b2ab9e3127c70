// The member card on the MP200: the scene starts the mileage transaction
// while it is on screen, shows its progress and errors, and leaves the
// accrual to it.
#include "MileageFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/MemoryLink.h"
#include "platform/ui/Application.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/mileage-qr/PsReadMenbersNumberCard.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "transaction/PcMP200Transaction.h"

#include <QJsonObject>
#include <QUuid>

using namespace zorv;
using namespace zorv::test;
using Kind = MemberNumberScene::Kind;

namespace {

// Runs the member card scene against a simulated MP200 joined to the library by an in-memory link,
// so the way from the reader's messages to the accrual request is gone through as a whole.
// plugIn() comes before open(), because the scene starts its transaction by itself once on screen
// and the profile's player then acts for the reader and the card. Tests watch both ends: the
// message kinds the reader received, through sent(), and the requests the gateway recorded,
// besides the alerts and the scene on top.
class CardMp200 : public MileageTest {
protected:
    void SetUp() override {
        MileageTest::SetUp();
        // Switching from the card scene then lands on an OtherMemberScene, whose kind and goods a
        // test can read.
        standInFor(Kind::Qr);
        standInFor(Kind::Manual);
        startPayment("A01");
        gateway.setCommandScript(TransactionCommandType::MileAccural,
                                 sim::mileAccrualScript(sim::MileageAnswer::Credited));
    }
    void TearDown() override {
        // The player is built on the reader and the gateway, so it goes before either; the reader
        // goes last, once the accessory at the other end of the link is gone.
        player.reset();
        MileageTest::TearDown();
        accessory.reset();
        reader.reset();
    }
    // An MP200 playing `profile`, plugged in and known to the library.
    void plugIn(const QString& profile, bool waitForVersion = true) {
        QString error;
        // An unknown profile name ends the set-up here with the loader's own error text. An ASSERT
        // leaves only plugIn(), not the test that called it.
        const auto p = sim::CardProfile::named(profile, &error);
        ASSERT_TRUE(p) << error.toStdString();
        reader = std::make_unique<sim::Mp200Simulator>();
        player = std::make_unique<sim::CardProfilePlayer>(*p, *reader, gateway);
        // A fresh name for each call keeps one test's link from being found by another's, as links
        // are looked up by name.
        const QString name =
            QStringLiteral("mileage-mp200-") + QUuid::createUuid().toString(QUuid::Id128);
        link = MemoryLink::named(name);
        // The simulator must be on the link before the accessory is attached below, so that the
        // library finds a reader answering at the other end.
        reader->attach(link);
        auto& controller = PcCardReaderMP200Controller::instance();
        controller.mp200Connect().setNameOfInitiative(controller.className());
        controller.start(nullptr, nullptr, nullptr);
        AccessoryEndpoint endpoint;
        endpoint.kind = AccessoryEndpoint::Kind::Memory;
        // The address is the link's own name; this is what joins the accessory to the simulator.
        endpoint.address = name;
        endpoint.name = QStringLiteral("MP200");
        endpoint.protocolStrings = {QStringLiteral("com.zorv.mp200")};
        endpoint.serialNumber = QStringLiteral("SN00042");
        accessory = AccessoryManager::shared().attach(endpoint);
        ASSERT_TRUE(runUntil([] { return PcCardReaderMP200Controller::isCardReaderOnline(); }));
        // Being online and having reported a version are separate steps. The scene decides by the
        // version, and without one it fails with 1008, so a test that opens the scene too early
        // would meet the wrong alert.
        if (waitForVersion) {
            const QString version = reader->config().appVersion;
            ASSERT_TRUE(runUntil([&] {
                return PcCardReaderMP200Controller::instance().mp200Data().mp200AppVersion() ==
                       version;
            }));
        }
    }
    PsReadMenbersNumberCard* open() {
        auto scene = std::make_shared<PsReadMenbersNumberCard>();
        scene->airline = Airline::ANA;
        scene->amount = 4500;
        scene->goodsDescription = QStringLiteral("Sushi");
        presentInLibraryScreen(scene);
        return scene.get();
    }
    // Counts over the whole life of the simulator made by plugIn(), so a second start of the
    // transaction shows as 2, not as 1 again. It needs plugIn() to have run.
    int sent(const char* kind) const {
        return int(reader->receivedKinds().count(QString::fromLatin1(kind)));
    }

    // Declared before the player, so that the player is destroyed first even where TearDown() did
    // not get to it.
    std::unique_ptr<sim::Mp200Simulator> reader;
    std::unique_ptr<sim::CardProfilePlayer> player;
    std::shared_ptr<MemoryLink> link;
    AccessoryPtr accessory;
};

} // namespace

TEST_F(CardMp200, MemberCardIsCreditedByTheTransaction) {
    plugIn("mileage-jis2");
    showResultScreens();
    PsReadMenbersNumberCard* scene = open();
    // There is nothing to tap: with the MP200 the transaction starts as the scene comes on screen.
    EXPECT_FALSE(scene->buttonStartReading->isVisible());
    EXPECT_EQ(scene->cardReadImageName(), "cardread_magnetic");
    grab(window.get(), "mileage-card-mp200-phone");
    ASSERT_TRUE(runUntil([this] { return accrualsSent() == 1; }));
    // One of each: the scene must not start the transaction twice while it is being presented.
    EXPECT_EQ(sent("ChangeReadyWait"), 1);
    EXPECT_EQ(sent("TransactionInitForMileage"), 1);
    const QJsonObject body = lastAccrual()->json();
    EXPECT_EQ(body.value("dataType").toString(), "jis2");
    // Read through a variant, so the amount is found whether the body holds it as a number or as
    // text.
    EXPECT_EQ(body.value("amount").toVariant().toLongLong(), 4500);
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(resultGoods()->mileageMembershipNo, sim::kMemberNumber);
    EXPECT_EQ(resultGoods()->goodsDescription, "Sushi");
    EXPECT_TRUE(resultScreenInFront());
    grab(window.get(), "mileage-card-success-phone");
}

// A reader error right after the member card, confirmed before the gateway
// has credited the miles: nothing gives miles back, and the card needed
// nothing more from the reader, so the credited miles stand as a success.
TEST_F(CardMp200, ErrorAfterTheMemberCardLeavesTheCreditedMilesStanding) {
    plugIn("mileage-error-after-card");
    bool confirmedFirst = false;
    // The script confirms the reader's alert from inside the gateway's answer, which fixes the
    // order under test: the error is confirmed first and the credit is given after. The usual
    // credited script is captured by value and called at the end.
    gateway.setCommandScript(
        TransactionCommandType::MileAccural,
        [this, &confirmedFirst, credit = sim::mileAccrualScript(sim::MileageAnswer::Credited)](
            const sim::RecordedRequest& r) {
            confirmedFirst = tapAlertButton(localizedString("kq_t_006"));
            return credit(r);
        });
    showResultScreens();
    open();
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    ASSERT_TRUE(waitIdle());
    // Had there been no alert to tap, the success alone would say nothing about this order of
    // events.
    EXPECT_TRUE(confirmedFirst);
    EXPECT_FALSE(onFailureScene());
    EXPECT_EQ(accrualsSent(), 1);
    EXPECT_EQ(resultGoods()->mileageMembershipNo, sim::kMemberNumber);
    // A Terminate would be an attempt to undo the accrual; none may be sent once the miles stand.
    for (const auto& r : gateway.requests())
        EXPECT_NE(r.command, TransactionCommandType::Terminate);
}

// The reader pulled while the member card is awaited: its alert ends
// nothing, and the scene's Cancel still ends the payment.
TEST_F(CardMp200, PulledReaderLeavesTheSceneToEndThePayment) {
    plugIn("mileage-cable-pull");
    PsReadMenbersNumberCard* scene = open();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("CardReaderIsBusy"));
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    const auto& s = PmTransactionEntity::instance();
    EXPECT_EQ(s.sdkPaymentFinishStatus.get(), "idle") << "the alert ended the payment";
    // Input may still be held after the alert closes, and a tap made then would not reach the
    // button.
    ASSERT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }));
    tap(scene->buttonCancel);
    // Waits for any ending and then names it, so a payment that never ends and one that ends
    // otherwise are told apart in the output.
    EXPECT_TRUE(runUntil([&s] { return s.sdkPaymentFinishStatus.get() != "idle"; }))
        << "the payment never ended";
    EXPECT_EQ(s.sdkPaymentFinishStatus.get(), "Cancel");
}

TEST_F(CardMp200, OldReaderLeadsToTheCamera) {
    plugIn("mileage-version-7");
    open();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("Dialog_052_1"));
    // The version is judged before the mileage transaction is started on the reader, so this
    // message must not have been sent.
    EXPECT_EQ(sent("TransactionInitForMileage"), 0);
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    auto* camera = topAs<OtherMemberScene>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->kind, Kind::Qr);
    // The goods go along with the switch: the camera scene gets the amount that open() gave the
    // card scene.
    EXPECT_EQ(camera->amount, 4500);
    EXPECT_TRUE(runUntil([this] { return sent("TransactionCancel") == 1; }));
}

TEST_F(CardMp200, ReaderWithoutVersionFailsWith1008) {
    plugIn("mileage-waiting");
    // As a reader that has not reported itself yet.
    PcCardReaderMP200Controller::instance().resetMP200Data();
    PsReadMenbersNumberCard* scene = open();
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alertText(), localizedString("Dialog_004_1"));
    EXPECT_TRUE(scene->mileIncompatibleError);
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    ASSERT_TRUE(runUntil([this] { return onFailureScene(); }));
    EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "1008");
}

TEST_F(CardMp200, CoveredSceneLetsTheReaderGoAndTakesItBack) {
    plugIn("mileage-waiting");
    PsReadMenbersNumberCard* scene = open();
    ASSERT_TRUE(runUntil([this] { return sent("TransactionInitForMileage") == 1; }));
    auto cover = std::make_shared<OtherMemberScene>(Kind::Manual);
    changer->pushSceneWithStyle(cover, BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // Both holders must let go, the scene and the session; one left over would keep listening to
    // the reader.
    EXPECT_EQ(scene->mp200TransactionObject(), nullptr);
    EXPECT_EQ(PmTransactionEntity::instance().mp200TransactionObject, nullptr);
    // A member card arriving while the scene is covered. A transaction still alive would turn it
    // into an accrual.
    reader->sendMessage({{"ConnectionKind", "MSRCardInfoForMileage"},
                         {"DeviceSN", "SN"},
                         {"MSRTrack1Data", "AA"},
                         {"KSN", "BB"},
                         {"IsJIS2", "1"}});
    drainEvents();
    EXPECT_EQ(accrualsSent(), 0) << "no accrual from a scene the merchant left";

    changer->popScene();
    ASSERT_TRUE(waitIdle());
    EXPECT_NE(scene->mp200TransactionObject(), nullptr);
    // Two in all: one from the first opening and one from coming back, so the scene starts a new
    // transaction and does not take up the old one.
    EXPECT_TRUE(runUntil([this] { return sent("ChangeReadyWait") == 2; }));
}

TEST_F(CardMp200, ErrorLineFollowsTheTransaction) {
    plugIn("mileage-waiting");
    PsReadMenbersNumberCard* scene = open();
    // The transaction is dereferenced next and changed by hand below, so the test ends here if the
    // scene has none.
    ASSERT_NE(scene->mp200TransactionObject(), nullptr);
    PcMP200Transaction& t = *scene->mp200TransactionObject();
    struct Case {
        const char* name;
        int mode;
        const char* serverCode;
        const char* readerCode;
        QString line;
        const char* picture;
    };
    // The picture follows the mode alone: 1 gives the magnetic one, 3 the contactless one, and 0,
    // 2 and 4 the common one. The line follows the code and, for 107, the mode as well: mode 4
    // takes result_code_107_3, mode 1 result_code_107.
    const Case cases[] = {
        {"107 when reading three ways", 4, "107", nullptr, localizedString("result_code_107_3"),
         "cardread_common"},
        {"107", 1, "107", nullptr, localizedString("result_code_107"), "cardread_magnetic"},
        {"108 is no retry code", 3, "108", nullptr, "", "cardread_contactless"},
        {"track error", 2, nullptr, "MSRTrackError", localizedString("error_txt_1"),
         "cardread_common"},
        {"not a credit card", 0, nullptr, "InsertNotCreditCard",
         localizedString("CardReaderError_InsertNotCreditCard"), "cardread_common"},
        {"other reader error", 0, nullptr, "EMVError", "", "cardread_common"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one transaction, so the mode goes first and the codes of earlier rounds
        // remain. EMVError must therefore clear the line that InsertNotCreditCard put there.
        t.cardReadMode.set(c.mode);
        if (c.serverCode)
            t.qlrsErrorCode.set(c.serverCode);
        if (c.readerCode)
            t.cardReaderErrorCode.set(c.readerCode);
        // No event loop runs in between: label and picture follow the transaction's values at
        // once.
        EXPECT_EQ(scene->errorMessageLabel->text(), c.line);
        EXPECT_EQ(scene->cardReadImageName(), c.picture);
    }
}

TEST_F(CardMp200, BackClosesTheSceneThenCancelsTheReading) {
    plugIn("mileage-waiting");
    // A scene underneath gives Back somewhere to return to.
    auto first = std::make_shared<OtherMemberScene>(Kind::Manual);
    presentInLibraryScreen(first);
    auto scene = std::make_shared<PsReadMenbersNumberCard>();
    changer->pushSceneWithStyle(scene, BcSceneChangerTransitionStyle::SlideRightToLeft);
    ASSERT_TRUE(waitIdle());
    // The reading must be under way on the reader, or there would be nothing for Back to cancel.
    ASSERT_TRUE(runUntil([this] { return sent("TransactionInitForMileage") == 1; }));
    tapAndSettle(scene->buttonBack);
    EXPECT_EQ(top(), first.get());
    // The cancel is waited for after the scene is already gone, so it must not depend on the scene
    // staying on top.
    EXPECT_TRUE(runUntil([this] { return sent("TransactionCancel") == 1; }));
}

TEST_F(CardMp200, GrabsOnAPad) {
    // The device is chosen before the scene is built, as the layout is picked when it loads.
    useDevice(true);
    plugIn("mileage-waiting");
    PsReadMenbersNumberCard* scene = open();
    grab(window.get(), "mileage-card-mp200-pad");
    EXPECT_EQ(scene->loadError(), "");
}
