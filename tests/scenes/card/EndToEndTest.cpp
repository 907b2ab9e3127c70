/*
 * Drives an approved card payment from the signature to its result scene, against a fake gateway,
 * in phone and pad layout. The shared steps sign on the canvas and submit; the tests then follow
 * the capture to success or refusal and check both the request on the wire and the texts on the
 * screen. The device kind is chosen in the constructors, before the set-up builds the screen. A
 * result scene does not end the payment by itself: the finish is reported when its button is
 * tapped.
 */
#include "CardFixture.h"

#include "gateway/BrCommunicator.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/SelectNextScene.h"
#include "sim/gateway/SettlementScripts.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

#include <QImage>

using namespace zorv;
using namespace zorv::test;
using Command = TransactionCommandType;

namespace {

// A card payment after approval on a phone (or a pad), driven as a person
// would drive it; every screen on the way is grabbed.
class EndToEndTest : public CardSceneTest {
protected:
    // The device kind goes into the file name because phone and pad tests grab the same scenes and
    // would otherwise overwrite each other's pictures.
    QString grabName(const char* scene) const {
        return QString::fromLatin1(scene) + (idiom == UserInterfaceIdiom::Pad
                                                 ? QStringLiteral("-pad")
                                                 : QStringLiteral("-phone"));
    }

    void signedCapture() {
        PsSignature* scene = showSignature();
        ASSERT_TRUE(scene);
        // The turn to landscape is expected on the phone only; nothing is checked about the pad's
        // orientation.
        if (idiom == UserInterfaceIdiom::Phone) {
            EXPECT_TRUE(PcOrientationManager::isLandscape());
            EXPECT_GT(window->width(), window->height());
        }
        grabToPng(window.get(), grabName("signature-empty"));
        sign(scene->canvasView);
        grabToPng(window.get(), grabName("signature-signed"));
        // Taken before the submit, since the scene is left afterwards; the picture sent to the
        // gateway is later compared with this size.
        canvasSize = scene->canvasView->size();
        tap(scene->buttonSubmit);
    }

    // A refused capture: the gateway's text, then the failure scene.
    void refusedCapture() {
        // The script must be in place before the signature is submitted, because that tap sends
        // the capture.
        gateway.setCommandScript(Command::Capture,
                                 sim::answerScript(Command::Capture, sim::Answer::Refused));
        signedCapture();
        // The expected text comes from the same table the app uses for refusal codes. It has to
        // appear twice, first in the alert and then as the second line of the failure scene.
        const QString reason = BrCommunicator::errorMessage(QString::fromLatin1(sim::kRefusalCode));
        ASSERT_TRUE(answerAlert(reason, localizedString("kq_t_006")));
        ASSERT_TRUE(runUntil(
            [this] { return activeAs<PsPaymentFailure>() && !changer()->isAnimating(); }, 8000));
        auto* failure = activeAs<PsPaymentFailure>();
        EXPECT_EQ(failure->labelFailureMessage1->text(), localizedString("Text_014_1"));
        EXPECT_EQ(failure->labelFailureMessage2->text(), reason);
        EXPECT_EQ(sent(Command::Capture), 1);
        grabToPng(window.get(), grabName("failure-gateway-text"));
        tap(failure->buttonPaymentOnceAgain);
        EXPECT_EQ(finishes, QStringList{"Fail"});
    }

    QSize canvasSize;
};

class EndToEndPadTest : public EndToEndTest {
public:
    // GoogleTest runs the constructor before SetUp, so the kind is already known when the screen
    // is built.
    EndToEndPadTest() { idiom = UserInterfaceIdiom::Pad; }
};

// Checks the one request a signed capture may cause: a multipart body with the order number, the
// sign flag and the signature as a PNG.
void checkCaptureOnTheWire(const sim::FakeGateway& gateway, QSize canvasSize) {
    ASSERT_EQ(gateway.requests().size(), 1u);
    const sim::RecordedRequest& capture = gateway.requests().front();
    EXPECT_EQ(capture.command, Command::Capture);
    EXPECT_TRUE(capture.isMultipart());
    EXPECT_TRUE(capture.bodyProblems.isEmpty()) << capture.bodyProblems.join("; ").toStdString();
    EXPECT_EQ(capture.json().value("orderID").toString(), QStringLiteral("A1"));
    EXPECT_EQ(capture.json().value("signExist").toString(), QStringLiteral("1"));
    EXPECT_TRUE(capture.body.contains("filename=\"sign.png\""));
    const auto png = capture.part("signature");
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    // The picture must be as large as the canvas was on the screen, neither scaled nor cropped.
    EXPECT_EQ(image.size(), canvasSize);
    // A pixel near the corner, away from the strokes, must be opaque white. A transparent
    // background would fail, because the comparison includes alpha.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
}

TEST_F(EndToEndTest, SignedCaptureEndsOnTheSuccessScene) {
    signedCapture();
    ASSERT_TRUE(runUntil(
        [this] { return activeAs<PsPaymentSuccess>() && !changer()->isAnimating(); }, 8000));
    checkCaptureOnTheWire(gateway, canvasSize);
    // The phone has to be upright again after the landscape signature, both in the orientation
    // manager and in the window's real shape.
    EXPECT_FALSE(PcOrientationManager::isLandscape());
    EXPECT_LT(window->width(), window->height());
    auto* success = activeAs<PsPaymentSuccess>();
    EXPECT_EQ(success->labelAmount->text(), QStringLiteral("¥12,345"));
    EXPECT_EQ(success->labelTransactionId->text(),
              localizedString("TransactionID") + QStringLiteral(" A1"));
    // The logo may arrive after the scene is already visible, so it is waited for before the grab.
    ASSERT_TRUE(runUntil([&] { return !success->imageCardLogo->pixmap().isNull(); }));
    grabToPng(window.get(), grabName("success-card"));
    EXPECT_TRUE(finishes.isEmpty());
    tap(success->buttonSkip);
    EXPECT_EQ(finishes, QStringList{"success"});
}

TEST_F(EndToEndTest, RefusedCaptureEndsOnTheFailureSceneWithTheGatewaysText) {
    refusedCapture();
}

TEST_F(EndToEndPadTest, RefusedCaptureEndsOnTheFailureSceneWithTheGatewaysText) {
    refusedCapture();
}

TEST_F(EndToEndPadTest, SignedCaptureEndsOnTheSuccessScene) {
    signedCapture();
    ASSERT_TRUE(runUntil(
        [this] { return activeAs<PsPaymentSuccess>() && !changer()->isAnimating(); }, 8000));
    checkCaptureOnTheWire(gateway, canvasSize);
    grabToPng(window.get(), grabName("success-card"));
    tap(activeAs<PsPaymentSuccess>()->buttonSkip);
    EXPECT_EQ(finishes, QStringList{"success"});
}

// The other result screens as a person sees them, for the grabs.
class ResultGrabTest : public EndToEndTest,
                       public ::testing::WithParamInterface<UserInterfaceIdiom> {
public:
    // The parameter is readable in the constructor, which lets one test body run for both device
    // kinds.
    ResultGrabTest() { idiom = GetParam(); }
};

TEST_P(ResultGrabTest, ResultScreens) {
    PmTransactionEntity& s = PmTransactionEntity::instance();
    struct Shot {
        const char* name;
        std::function<void()> prepare;
        bool success;
    };
    // Each entry fills the session with the fields its screen shows. The lambdas hold a reference
    // to the singleton session, which stays valid across restarts.
    const std::vector<Shot> shots = {
        {"success-contactless-aosa",
         [&] {
             s.paymentMethod = PaymentMethod::contactless();
             s.card.cardProviderCode = QStringLiteral("MS");
             s.card.displayAOSA = QStringLiteral("48000");
             s.card.paymentTime = QStringLiteral("20241214093012");
         },
         true},
        {"success-ana-mileage",
         [&] {
             s.paymentMethod = PaymentMethod::anaMileage();
             s.card.usageType = QStringLiteral("1");
             s.card.lastUseDate = QStringLiteral("20240315");
         },
         true},
        {"failure-incomplete",
         [&] {
             s.isTransactionIncompleteError = true;
             s.transactionErrorCode = QStringLiteral("9010");
             s.errorMessage = localizedString("ApplicationError");
         },
         false},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        // Restarting comes before prepare, so one entry's values, such as the incomplete flag, do
        // not show up on the next screen and the new values are not wiped.
        restart();
        shot.prepare();
        if (shot.success)
            SelectNextScene::showPaymentSuccess(changer());
        else
            SelectNextScene::showPaymentFailure(changer());
        ASSERT_TRUE(runUntil([&] {
            // The two lookups give pointers to different classes, so both are turned into bool to
            // let the conditional have one type.
            return (shot.success ? bool(activeAs<PsPaymentSuccess>())
                                 : bool(activeAs<PsPaymentFailure>())) &&
                   !changer()->isAnimating();
        }));
        drainEvents();
        grabToPng(window.get(), grabName(shot.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ResultGrabTest,
                         ::testing::Values(UserInterfaceIdiom::Phone, UserInterfaceIdiom::Pad));

} // namespace
