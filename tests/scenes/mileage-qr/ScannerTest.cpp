/*
 * Checks how the plist's flags become the enabled barcode types, and how a bare reading scene
 * starts, freezes, restarts and gives up its camera. Scene cases open through showReader(), then
 * either hold a picture up for the camera or hand a batch straight to the scanner's callback; the
 * codes taken collect in RecordingReadQR. The enabled types are read from the bundle once and kept
 * for the process, so a case that swaps the bundle's overlay folder must reset them before
 * reading, and put the folder back and reset again at the end. Loops over several camera states
 * call restart() so that each round gets a new scene.
 */
#include "QrFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/capture/BarcodeDecoder.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "support/SceneGrab.h"
#include "support/TestSupport.h"

using namespace zorv;
using namespace zorv::test;
using T = MetadataObjectType;

namespace {

// A bare code reading scene that records the codes it is handed.
class RecordingReadQR : public PsReadQR {
public:
    // The base runs first, so the scene reacts as it would without the recording. Codes are kept
    // in order of arrival, repeats included.
    void scannedCodeReceived(const QString& code) override {
        PsReadQR::scannedCodeReceived(code);
        codes << code;
    }
    QStringList codes;
};

class ScannerTest : public QrSceneTest {
protected:
    // Returns null when the scene could not be shown. The result of the wait is not checked, so a
    // scene whose camera never starts is returned as well once the time limit has passed; the case
    // without a camera needs that.
    RecordingReadQR* showReader() {
        auto* scene = show(std::make_shared<RecordingReadQR>());
        if (scene)
            runUntil([scene] { return scene->isCaptureRunning(); }, 2000);
        return scene;
    }
    // The post reaches its observers before it returns, so callers can check the capture state on
    // the next line.
    static void becomeActive() {
        NotificationCenter::defaultCenter().post(Application::didBecomeActiveNotification);
    }
};

// Only a boolean true under a known name enables a type. The texts "true" and "YES" enable
// nothing, a name without a type such as "Hologram" is passed over, and a setting that is no
// dictionary gives an empty list.
TEST(BarcodeTypes, EnabledTypesComeFromADictionaryOfFlagsInCaseOrder) {
    const QVariantMap qrOnly{{"QR", true}, {"EAN13", false}, {"Hologram", true}};
    const QVariantMap both{{"QR", true}, {"EAN13", true}};
    const QVariantMap texts{{"QR", "true"}, {"EAN13", "YES"}};
    struct Case {
        const char* name;
        QVariant setting;
        QList<BarcodeType> types;
    } cases[] = {
        {"absent", QVariant(), {}},
        {"QR true, EAN13 false, unknown true", qrOnly, {BarcodeType::QR}},
        {"QR and EAN13", both, {BarcodeType::EAN13, BarcodeType::QR}},
        {"text values", texts, {}},
        {"a list of names", QStringList{"QR", "EAN13"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarcodeTypes::typesEnabledBy(c.setting), c.types) << c.name;
    EXPECT_EQ(BarcodeTypes::fromRawValue("QR"), BarcodeType::QR);
    // Raw values are matched with their case, so a plist key "qr" would enable nothing.
    EXPECT_EQ(BarcodeTypes::fromRawValue("qr"), std::nullopt);
    EXPECT_EQ(BarcodeTypes::allCases().size(), 13);
}

TEST(BarcodeTypes, TheBundleIsReadOnceAndItsDefaultsEnableWalletCodes) {
    // An earlier case in the same process may already have filled the kept list.
    BarcodeTypes::resetAvailableTypesForTesting();
    const QList<BarcodeType> first = BarcodeTypes::availableTypes();
    // The order is that of the enum, not of the dictionary's keys: sorted by name, Code128 would
    // come before EAN13. The scanner uses this order to choose between several codes in one frame.
    EXPECT_EQ(first,
              (QList<BarcodeType>{BarcodeType::EAN13, BarcodeType::Code128, BarcodeType::QR}));
    const QString overlay = makeTempFolder("barcode-overlay");
    writeFile(overlay, "Info.plist",
              R"(<?xml version="1.0"?><plist version="1.0"><dict>
                 <key>Barcode Type Availables</key><dict><key>Aztec</key><true/></dict>
                 </dict></plist>)");
    const QString before = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(overlay);
    // The overlay now enables only Aztec, yet the kept list still answers. The change shows only
    // after the reset below.
    EXPECT_EQ(BarcodeTypes::availableTypes(), first);
    BarcodeTypes::resetAvailableTypesForTesting();
    EXPECT_EQ(BarcodeTypes::availableTypes(), QList<BarcodeType>{BarcodeType::Aztec});
    // The folder goes back before the reset; otherwise the next reader could fill the kept list
    // from the overlay.
    Bundle::current().setOverlayFolder(before);
    BarcodeTypes::resetAvailableTypesForTesting();
}

TEST(BarcodeTypes, AnEnabledSymbologyTheDecoderCannotReadSafelyIsLoggedOnce) {
    // Asked at run time, because the answer depends on the decoder in use. The first case expects
    // no log line when PDF417 can be read and one when it can't.
    const bool pdf417Read = BarcodeDecoder::reads(T::PDF417Code);
    struct Case {
        const char* enabled; // the plist dictionary's entries
        // PDF417 stays in the list even when the decoder can't read it: the log line is a notice
        // and doesn't filter the type out.
        QList<BarcodeType> types;
        int unavailableLines;
    } cases[] = {
        {"<key>PDF417</key><true/><key>QR</key><true/>",
         {BarcodeType::PDF417, BarcodeType::QR},
         pdf417Read ? 0 : 1},
        {"<key>PDF417</key><false/><key>QR</key><true/>", {BarcodeType::QR}, 0},
    };
    const QString before = Bundle::current().overlayFolder();
    for (const Case& c : cases) {
        const QString overlay = makeTempFolder("barcode-overlay");
        writeFile(overlay, "Info.plist",
                  QStringLiteral(R"(<?xml version="1.0"?><plist version="1.0"><dict>
                     <key>Barcode Type Availables</key><dict>%1</dict></dict></plist>)")
                      .arg(QLatin1String(c.enabled))
                      .toUtf8());
        Bundle::current().setOverlayFolder(overlay);
        // Without the reset the second round would see the first round's types and log nothing.
        BarcodeTypes::resetAvailableTypesForTesting();
        QStringList lines;
        const Log::Sink previous =
            Log::setSink([&lines](LogArea, const QString& line) { lines << line; });
        EXPECT_EQ(BarcodeTypes::availableTypes(), c.types) << c.enabled;
        // Kept for the process: a second use says nothing again.
        EXPECT_EQ(BarcodeTypes::availableTypes(), c.types) << c.enabled;
        // The sink holds a reference to `lines`, which ends with this round, so the previous sink
        // must be back before then.
        Log::setSink(previous);
        const QStringList unavailable = lines.filter(QStringLiteral("unavailable"));
        EXPECT_EQ(unavailable.size(), c.unavailableLines) << c.enabled;
        for (const QString& line : unavailable)
            EXPECT_TRUE(line.contains(QStringLiteral("PDF417"))) << line.toStdString();
    }
    Bundle::current().setOverlayFolder(before);
    BarcodeTypes::resetAvailableTypesForTesting();
}

// The sensor's axes are turned against the screen's: the window's horizontal start of 0.1 and
// width of 0.8 come back as the sensor's y and height.
TEST_F(ScannerTest, RectOfInterestIsTheScanWindowInSensorTerms) {
    RecordingReadQR* scene = showReader();
    ASSERT_TRUE(scene);
    const QRectF rect = scene->scanner().metadataOutput()->rectOfInterest();
    EXPECT_EQ(rect.x(), 0.2);
    // Written as a sum because the comparison is exact: in doubles 1 - 0.1 - 0.8 is slightly less
    // than 0.1, and the literal 0.1 would not match.
    EXPECT_EQ(rect.y(), 1 - 0.1 - 0.8);
    EXPECT_EQ(rect.width(), 0.6);
    EXPECT_EQ(rect.height(), 0.8);
    EXPECT_EQ(scene->scanner().metadataOutput()->metadataObjectTypes(),
              (QList<T>{T::EAN13Code, T::Code128Code, T::QRCode}));
}

TEST_F(ScannerTest, CameraFacingChoosesTheCameraAndTheGuide) {
    struct Case {
        CameraFacing facing;
        const char* camera;
        bool guideHidden;
    } cases[] = {{CameraFacing::Back, "back", true}, {CameraFacing::Front, "front", false}};
    for (const Case& c : cases) {
        // The scene picks its camera while it sets up, so the facing has to be set before
        // showReader().
        PcHttpConfig::instance().setCameraFacing(c.facing);
        RecordingReadQR* scene = showReader();
        ASSERT_TRUE(scene);
        ASSERT_TRUE(scene->scanner().captureDevice());
        EXPECT_EQ(scene->scanner().captureDevice()->uniqueID(), c.camera);
        // The guide is shown for the front camera only.
        EXPECT_EQ(scene->scanner().guideView->isHidden(), c.guideHidden);
        grabToPng(window.get(), QStringLiteral("qr-reader-%1").arg(c.camera));
        restart();
    }
}

TEST_F(ScannerTest, NoCameraAtThePositionLeavesTheSceneOpenWithoutPreview) {
    // Only a front camera is left, so the position the scene asks for has none.
    CaptureDevice::setStillCameras(
        {CaptureDevice::makeStillCamera("front", CaptureDevicePosition::Front, frontCamera)});
    RecordingReadQR* scene = showReader();
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->scanner().previewLayer());
    EXPECT_FALSE(scene->isCaptureRunning());
    // A missing camera, unlike a refused one, does not end the payment.
    EXPECT_TRUE(finishes.isEmpty());
    // A camera another application holds: one log line, no preview.
    restart();
    // back() is the last entry of the list and says nothing about the camera's position.
    CaptureDevice::stillCameras().back()->setInputFailure("camera busy");
    scene = showReader();
    ASSERT_TRUE(scene);
    // Here the device is found and only its input fails, which tells this case from the one above,
    // where no preview appears because there is no device.
    EXPECT_TRUE(scene->scanner().captureDevice());
    EXPECT_FALSE(scene->scanner().previewLayer());
    EXPECT_TRUE(logLines.join('\n').contains("camera busy"));
}

TEST_F(ScannerTest, RefusedCameraEndsThePayment) {
    // Restricted: at once, no alert.
    CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Restricted);
    ASSERT_TRUE(show(std::make_shared<RecordingReadQR>()));
    // Checked without a wait: the failure is reported while the scene is being shown.
    EXPECT_EQ(finishes, QStringList{"Fail"});
    EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "9008");
    EXPECT_FALSE(alert());

    // Denied: the alert first, the failure on its button.
    restart();
    CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Denied);
    ASSERT_TRUE(show(std::make_shared<RecordingReadQR>()));
    ASSERT_TRUE(runUntil([] { return alert() != nullptr; }));
    grabToPng(window.get(), "qr-camera-off-alert");
    // The payment must stay open while the merchant reads the alert.
    EXPECT_TRUE(finishes.isEmpty());
    ASSERT_TRUE(answerAlert(localizedString("CameOffAlert"), "OK"));
    ASSERT_TRUE(runUntil([this] { return !finishes.isEmpty(); }));
    EXPECT_EQ(finishes, QStringList{"Fail"});
    EXPECT_EQ(PmTransactionEntity::instance().transactionErrorCode, "3004");
}

TEST_F(ScannerTest, UndecidedCameraAsksAndSetsUpOnTheGrant) {
    for (bool grant : {true, false}) {
        CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::NotDetermined);
        // Holding the answer back makes the moment between question and answer visible: one
        // request is pending and the camera is not running yet.
        CameraAuthorization::shared().setHoldAnswers(true);
        RecordingReadQR* scene = show(std::make_shared<RecordingReadQR>());
        ASSERT_TRUE(scene);
        EXPECT_EQ(CameraAuthorization::shared().heldRequestCount(), 1);
        EXPECT_FALSE(scene->isCaptureRunning());
        CameraAuthorization::shared().answerHeldRequests(grant);
        if (grant) {
            EXPECT_TRUE(runUntil([scene] { return scene->isCaptureRunning(); }));
            EXPECT_TRUE(finishes.isEmpty());
        } else {
            // A refusal given now takes the same way as a status that was Denied from the start:
            // the alert, then the failure on its button.
            ASSERT_TRUE(answerAlert(localizedString("CameOffAlert"), "OK"));
            ASSERT_TRUE(runUntil([this] { return !finishes.isEmpty(); }));
            EXPECT_EQ(finishes, QStringList{"Fail"});
            EXPECT_FALSE(scene->isCaptureRunning());
        }
        restart();
    }
}

TEST_F(ScannerTest, CodesInTheWindowAreTakenAndTheSceneFreezes) {
    RecordingReadQR* scene = showReader();
    ASSERT_TRUE(scene);
    // Outside the window: nothing.
    holdUp({{T::QRCode, "WALLET-OUT", {0.0, 0.3, 0.09, 0.4}}});
    // At least one frame must have been read, or the empty list below would prove nothing.
    ASSERT_TRUE(runUntil([scene] { return scene->scanner().metadataOutput()->framesRead() > 0; }));
    drainEvents();
    EXPECT_TRUE(scene->codes.isEmpty());
    // Inside: taken, and the preview stops on its picture.
    holdUp("WALLET-IN");
    ASSERT_TRUE(runUntil([scene] { return !scene->codes.isEmpty(); }));
    EXPECT_EQ(scene->codes, QStringList{"WALLET-IN"});
    EXPECT_FALSE(scene->isCaptureRunning());
    // Disabling the connection freezes the preview while the layer stays, so the last picture
    // remains on the screen.
    EXPECT_FALSE(scene->scanner().previewLayer()->connection()->isEnabled());
    const QImage frozen = scene->scanner().previewLayer()->currentPicture();
    EXPECT_FALSE(frozen.isNull());
    grabToPng(window.get(), "qr-reader-frozen");

    // A layout pass while frozen leaves it stopped.
    window->resize(window->width() + 10, window->height());
    drainEvents();
    // The second pass runs whatever the layout posted during the first.
    drainEvents();
    EXPECT_FALSE(scene->isCaptureRunning());

    // Back in the foreground it scans again and codes come again.
    becomeActive();
    EXPECT_TRUE(scene->isCaptureRunning());
    EXPECT_TRUE(scene->scanner().previewLayer()->connection()->isEnabled());
    holdUp("WALLET-AGAIN");
    ASSERT_TRUE(runUntil([scene] { return scene->codes.size() == 2; }));
    EXPECT_EQ(scene->codes.back(), "WALLET-AGAIN");
}

TEST_F(ScannerTest, TheFirstEnabledTypeOfABatchWinsAndCodesWithoutTextAreIgnored) {
    RecordingReadQR* scene = showReader();
    ASSERT_TRUE(scene);
    CodeScanner& scanner = scene->scanner();
    // EAN13 comes before QR among the enabled types, whatever the batch order.
    scanner.captureOutputDidOutputMetadataObjects(
        nullptr,
        {{T::QRCode, QString("WALLET-QR"), {}}, {T::EAN13Code, QString("4901234567894"), {}}},
        nullptr);
    EXPECT_EQ(scene->codes, QStringList{"4901234567894"});
    // The code above froze the scanner. Without a restart, the next two batches could be dropped
    // for that reason and not for their content.
    scene->restartCaptureSession();
    // The chosen object has no text: nothing, not even the next one.
    scanner.captureOutputDidOutputMetadataObjects(
        nullptr, {{T::EAN13Code, std::nullopt, {}}, {T::QRCode, QString("WALLET-QR"), {}}},
        nullptr);
    // Types not enabled are not looked at.
    scanner.captureOutputDidOutputMetadataObjects(nullptr, {{T::AztecCode, QString("A"), {}}},
                                                  nullptr);
    EXPECT_EQ(scene->codes.size(), 1);

    // Both codes in one real frame deliver the EAN13.
    scene->restartCaptureSession();
    ASSERT_TRUE(scene->isCaptureRunning());
    // The two codes lie side by side, from 0.12 to 0.42 and from 0.5 to 0.88, both inside the
    // window from 0.1 to 0.9.
    holdUp({{T::QRCode, "WALLET-QR", {0.12, 0.3, 0.3, 0.4}},
            {T::EAN13Code, "4901234567894", {0.5, 0.35, 0.38, 0.3}}});
    ASSERT_TRUE(runUntil([scene] { return scene->codes.size() == 2; }));
    EXPECT_EQ(scene->codes.back(), "4901234567894");
}

TEST_F(ScannerTest, ASecondSetUpKeepsOneInputAndOneOutput) {
    RecordingReadQR* scene = showReader();
    ASSERT_TRUE(scene);
    // Setting up again and appearing again are two ways to reach the same set-up. Neither may add
    // a second input or output to the session.
    scene->setupCaptureSession();
    scene->viewDidAppear(false);
    EXPECT_EQ(scene->scanner().captureSession().inputs().size(), 1);
    EXPECT_EQ(scene->scanner().captureSession().outputs().size(), 1);
    // Stopped: nothing left; a restart sets up again.
    scene->stopCaptureSession();
    EXPECT_TRUE(scene->scanner().captureSession().inputs().isEmpty());
    EXPECT_TRUE(scene->scanner().captureSession().outputs().isEmpty());
    EXPECT_FALSE(scene->scanner().captureDevice());
    EXPECT_FALSE(scene->scanner().previewLayer());
    scene->restartCaptureSession();
    EXPECT_TRUE(scene->isCaptureRunning());
}

TEST_F(ScannerTest, NavigationOfTheBareScene) {
    RecordingReadQR* scene = showReader();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->buttonHome && scene->buttonPaymentMethod && scene->buttonBack);
    EXPECT_TRUE(scene->buttonHome->isHidden());
    // Home and the payment-method button do nothing.
    scene->onGoMainMenu();
    tap(scene->buttonPaymentMethod);
    drainEvents();
    EXPECT_EQ(active(), scene);
    EXPECT_TRUE(scene->isCaptureRunning());
    // Back stops the camera and the events and shows the scene below.
    QPointer<RecordingReadQR> weak(scene);
    tap(scene->buttonBack);
    ASSERT_TRUE(runUntil([&] { return active() != weak.data() && !changer()->isAnimating(); }));
    EXPECT_FALSE(weak && weak->isCaptureRunning());
    EXPECT_TRUE(finishes.isEmpty());
    // Cancel ends the payment.
    scene = showReader();
    ASSERT_TRUE(scene);
    tap(scene->buttonCancel);
    EXPECT_EQ(finishes, QStringList{"Cancel"});
    // A cancelled scene must stop observing, or the next return to the foreground could start its
    // camera again.
    EXPECT_FALSE(scene->scanner().isObservingEvents());
}

TEST_F(ScannerTest, ScanAlertsStopFollowingEventsAndMindTheScene) {
    RecordingReadQR* scene = showReader();
    ASSERT_TRUE(scene);
    scene->showScanAlertThenRestart("Try again");
    // With the events off, a return to the foreground can't restart the camera behind the open
    // alert.
    EXPECT_FALSE(scene->scanner().isObservingEvents());
    // Stopped by hand, so a running camera afterwards can only come from the alert's button.
    scene->stopCaptureSession();
    ASSERT_TRUE(answerAlert("Try again", localizedString("kq_t_006")));
    EXPECT_TRUE(runUntil([scene] { return scene->isCaptureRunning(); }));

    // Confirmed after the scene has gone: nothing happens.
    scene->showScanAlertThenRestart("Gone");
    QPointer<RecordingReadQR> weak(scene);
    scene->closeScene();
    // The alert outlives the scene. Waiting for the deletion makes sure its button is pressed when
    // the scene no longer exists.
    ASSERT_TRUE(runUntil([&] { return !weak; }));
    ASSERT_TRUE(answerAlert("Gone", localizedString("kq_t_006")));
    drainEvents();
    EXPECT_TRUE(finishes.isEmpty());

    scene = showReader();
    ASSERT_TRUE(scene);
    scene->showScanAlertThenFailure("No luck");
    ASSERT_TRUE(answerAlert("No luck", localizedString("kq_t_006")));
    EXPECT_TRUE(runUntil([this] { return activeAs<PsPaymentFailure>() != nullptr; }));
}

} // namespace
