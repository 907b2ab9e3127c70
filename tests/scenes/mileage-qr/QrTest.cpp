// The member code scanned by the camera, with generated pictures on a still
// camera.
#include "MileageFixture.h"

#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "scenes/mileage-qr/PsReadMenbersNumberQr.h"
#include "sim/camera/CodePictures.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"

#include <QJsonObject>

using namespace zorv;
using namespace zorv::test;
using Kind = MemberNumberScene::Kind;

namespace {

// Each case starts with an authorized camera on a still picture, a payment with method A01 and a
// gateway that credits the miles. A case changes the picture with showCode() and the gateway's
// answer with answerWith(), then runs the event loop until the effect shows.
class Qr : public MileageTest {
protected:
    void SetUp() override {
        MileageTest::SetUp();
        // The status and the camera list are shared by the whole process, so both are in place
        // before a scene can open.
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
        source = std::make_shared<StillFrameSource>();
        CaptureDevice::setStillCameras({CaptureDevice::makeStillCamera(
            QStringLiteral("back"), CaptureDevicePosition::Back, source)});
        standInFor(Kind::Manual);
        startPayment("A01");
        answerWith(sim::MileageAnswer::Credited);
    }
    void TearDown() override {
        MileageTest::TearDown();
        // The list is static: a camera left in it would still be there for the next test.
        CaptureDevice::setStillCameras({});
    }
    // Replaces the accrual script, so a second call between two requests gives the later one its
    // own answer. `code` is the result code of a refusal, such as "116".
    void answerWith(sim::MileageAnswer answer, const QString& code = {}) {
        gateway.setCommandScript(TransactionCommandType::MileAccural,
                                 sim::mileAccrualScript(answer, code));
    }
    PsReadMenbersNumberQr* open() {
        auto scene = std::make_shared<PsReadMenbersNumberQr>();
        scene->airline = Airline::ANA;
        scene->amount = 5200;
        scene->goodsDescription = QStringLiteral("Ramen");
        presentInLibraryScreen(scene);
        // The local shared pointer ends here, so the raw pointer is good only while the screen
        // keeps the presented scene.
        return scene.get();
    }
    // The camera sees one QR code with `text` in the middle of its window.
    void showCode(const QString& text) {
        // The rectangle is in fractions of the picture: 0.35 + 0.3 / 2 and 0.25 + 0.5 / 2 both
        // give 0.5, the centre. On 1280 x 720 the code starts at 448, 180 and measures 384 x 360.
        source->show(sim::pictureWithCodes(
            QSize(1280, 720),
            {sim::PlacedCode{MetadataObjectType::QRCode, text, {0.35, 0.25, 0.3, 0.5}}}));
    }
    // Empty when no accrual was sent, but also when the last one has no codeData.
    QString sentCode() const {
        return lastAccrual() ? lastAccrual()->json().value("codeData").toString() : QString();
    }

    // Shared with the camera, so show() changes what an already running scene sees.
    std::shared_ptr<StillFrameSource> source;
};

} // namespace

TEST_F(Qr, FirstCodeIsSentUnchangedAndLaterOnesIgnored) {
    PsReadMenbersNumberQr* scene = open();
    ASSERT_TRUE(runUntil([&] { return scene->scanner().isCaptureRunning(); }));
    grab(window.get(), "mileage-qr-phone");
    // The outer blanks and the semicolon would be lost if the scene trimmed or split the text.
    showCode(" ANA 1234;x ");
    ASSERT_TRUE(runUntil([this] { return accrualsSent() == 1; }));
    const QJsonObject body = lastAccrual()->json();
    EXPECT_EQ(body.value("codeData").toString(), " ANA 1234;x ");
    EXPECT_EQ(body.value("dataType").toString(), "2dBarcode");
    EXPECT_EQ(body.value("paymentMethodCode").toString(), "A01");
    EXPECT_FALSE(scene->scanner().isCaptureRunning()) << "the camera freezes on the code";
    // Handed over directly, because the frozen camera delivers nothing more. The count is checked
    // after the success scene, when a second request would have shown.
    scene->handleScannedCode(QStringLiteral("second"));
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    EXPECT_EQ(accrualsSent(), 1);
    EXPECT_EQ(resultGoods()->mileageMembershipNo, sim::kMemberNumber);
    EXPECT_EQ(resultGoods()->amount, 5200);
}

TEST_F(Qr, Code116ScansAgainAnd114Fails) {
    answerWith(sim::MileageAnswer::Refused, "116");
    PsReadMenbersNumberQr* scene = open();
    ASSERT_TRUE(runUntil([&] { return scene->scanner().isCaptureRunning(); }));
    showCode("member-1");
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    // The first refusal has already arrived, so this script answers only the next request.
    answerWith(sim::MileageAnswer::Refused, "114");
    showCode("member-2"); // the customer shows another code
    EXPECT_EQ(accrualsSent(), 1) << "no code counts before the merchant has read the alert";
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    // member-2 is still before the camera, so confirming the alert is enough to have it read.
    ASSERT_TRUE(runUntil([this] { return accrualsSent() == 2; }));
    EXPECT_EQ(sentCode(), "member-2");
    ASSERT_TRUE(runUntil([this] { return alert() != nullptr; }));
    ASSERT_TRUE(tapAlertButton(localizedString("kq_t_006")));
    ASSERT_TRUE(runUntil([this] { return onFailureScene(); }))
        << "114 is no retry-input code of the camera";
    EXPECT_EQ(resultGoods()->orderID, "ORDM114");
    EXPECT_TRUE(resultGoods()->amcNumber.isEmpty()) << "the camera hands on fewer values";
}

TEST_F(Qr, TheForegroundWithTheCameraRestrictedWaitsForTheAccrual) {
    // The application comes back with the camera no longer allowed while the
    // accrual is at the gateway, which credits the miles: the camera's
    // failure must not answer over them.
    gateway.setCommandScript(
        TransactionCommandType::MileAccural,
        [credited = sim::mileAccrualScript(sim::MileageAnswer::Credited)](
            const sim::RecordedRequest& request) {
            // This runs inside the gateway's script, after the request has arrived and before its
            // answer is made, so the notification falls within the accrual without any timing.
            CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Restricted);
            NotificationCenter::defaultCenter().post(Application::didBecomeActiveNotification);
            return credited(request);
        });
    PsReadMenbersNumberQr* scene = open();
    ASSERT_TRUE(runUntil([&] { return scene->scanner().isCaptureRunning(); }));
    showCode("member-1");
    // Either result ends the wait, so a wrong failure is reported by the checks below and not as a
    // timeout. Draining then lets a late camera failure come through.
    ASSERT_TRUE(runUntil([this] { return onSuccessScene() || onFailureScene(); }));
    drainEvents();
    EXPECT_TRUE(onSuccessScene());
    EXPECT_FALSE(PmTransactionEntity::instance().transactionErrorCode) << "the camera failed it";
    EXPECT_EQ(accrualsSent(), 1);
    EXPECT_EQ(resultGoods()->mileageMembershipNo, sim::kMemberNumber);
}

TEST_F(Qr, PracticeSendsNothing) {
    PmTransactionEntity::instance().placticeMode = true;
    PsReadMenbersNumberQr* scene = open();
    ASSERT_TRUE(runUntil([&] { return scene->scanner().isCaptureRunning(); }));
    showCode("member-1");
    ASSERT_TRUE(runUntil([this] { return onSuccessScene(); }));
    EXPECT_EQ(accrualsSent(), 0);
    // A block on touches left behind would make the success scene unusable.
    EXPECT_FALSE(Application::shared().isIgnoringInteractionEvents());
}

TEST_F(Qr, CoveredCameraTakesNoCode) {
    PsReadMenbersNumberQr* scene = open();
    ASSERT_TRUE(runUntil([&] { return scene->scanner().isCaptureRunning(); }));
    tapAndSettle(scene->buttonManualInput);
    ASSERT_NE(topAs<OtherMemberScene>(), nullptr);
    EXPECT_FALSE(scene->scanner().isCaptureRunning());
    showCode("member-1");
    // A stopped camera delivers no batch of its own, so an empty one is handed in to show that it
    // starts nothing either.
    scene->scanner().captureOutputDidOutputMetadataObjects(nullptr, {}, nullptr);
    drainEvents();
    EXPECT_EQ(accrualsSent(), 0) << "no accrual from a scene the merchant left";

    // Uncovering the scene starts the camera again, and the picture put up meanwhile is now read.
    changer->popScene();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(runUntil([this] { return accrualsSent() == 1; }));
    EXPECT_EQ(sentCode(), "member-1");
}

TEST_F(Qr, GrabsOnAPad) {
    // Set before open(), so the scene loads its layout for the pad.
    useDevice(true);
    PsReadMenbersNumberQr* scene = open();
    grab(window.get(), "mileage-qr-pad");
    EXPECT_EQ(scene->loadError(), "");
}
