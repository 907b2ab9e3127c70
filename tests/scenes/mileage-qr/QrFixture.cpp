/*
 * Sets up a whole QR payment environment with still cameras, a fake gateway, a merchant
 * configuration and a window run by a scene driver, then lets tests push scenes, hold up codes,
 * answer alerts and read what was sent. SetUp fills process-wide singletons before any scene
 * exists, and TearDown checks the run and then undoes those settings. Pictures go in through the
 * cameras, while results come back as gateway requests, finish statuses and log lines collected in
 * the fixture.
 */
#include "QrFixture.h"

#include "gateway/APIManager.h"
#include "gateway/JsonUtility.h"
#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "scenes/card/CardScenes.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/mileage-qr/BarcodeType.h"
#include "scenes/mileage-qr/QRScenes.h"
#include "scenes/payment/PaymentSceneMakers.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QPointer>

#include <QApplication>
#include <QJsonDocument>
#include <QTest>

namespace zorv::test {

namespace {

// A scene with no behaviour of its own. It serves as the window's root and as the first scene on
// the driver, so that tests have something to push onto.
class StandIn : public BsSceneBase {
public:
    StandIn() : BsSceneBase(QString()) {}
};

// A merchant with the card, the multi-code payment and two of its wallets.
const char kConfig[] = R"({"paymentDefinition":[
    {"paymentMethodCode":"001","jpoDefinition":[{"methodCode":"10"}]},
    {"paymentMethodCode":"Z01","supportedPaymentMethodCode":["060","030"]}]})";

} // namespace

void QrSceneTest::SetUp() {
    // Each test is one payment, with its own money.
    PaymentLedger::begin();
    // restart() runs SetUp again on the same object, so the records of the previous round have to
    // be emptied here.
    finishes.clear();
    logLines.clear();
    // The sink captures `this`, so TearDown must put the previous one back before the fixture is
    // destroyed.
    previousSink_ = Log::setSink([this](LogArea, const QString& line) { logLines << line; });
    // `idiom` is a member so that a test can change it and call restart() to run on another kind
    // of device.
    Device::current().setUserInterfaceIdiom(idiom);
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    Animator::setInstant(true);
    installCardScenes();
    installQRScenes();
    BarcodeTypes::resetAvailableTypesForTesting();

    backCamera = std::make_shared<StillFrameSource>();
    frontCamera = std::make_shared<StillFrameSource>();
    CaptureDevice::setStillCameras(
        {CaptureDevice::makeStillCamera("front", CaptureDevicePosition::Front, frontCamera),
         CaptureDevice::makeStillCamera("back", CaptureDevicePosition::Back, backCamera)});
    CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);

    // The gateway survives restart() and is then already listening, so it is opened only the first
    // time.
    if (gateway.port() == 0) {
        ASSERT_TRUE(gateway.listenPlain());
    }
    // These must match the login and password given to the config below, since TearDown expects a
    // valid digest on every recorded request.
    gateway.setAccount(QStringLiteral("merchant-0042"), QStringLiteral("pa55-word!"));
    ASSERT_TRUE(gateway.pointLibraryHere(makeTempFolder(QStringLiteral("qr-gateway"))));
    PcHttpConfig& config = PcHttpConfig::instance();
    config.setLoginId(QStringLiteral("merchant-0042"));
    config.setPassword(QStringLiteral("pa55-word!"));
    config.setMerchantPassword(QString());
    // holdUp() shows its pictures to the back camera, so the scenes have to scan with that one.
    config.setCameraFacing(CameraFacing::Back);
    // Keeps tests of an unanswered request short: it gives up after 0.8 seconds, well within the 6
    // seconds answerAlert() waits.
    APIManager::sharedSession().timing.requestTimeoutMs = 800;

    auto merchant = JsonUtility::makeObject(QJsonDocument::fromJson(kConfig).object(),
                                            PmPaymentConfigEntity::staticClass());
    PmPaymentConfigEntity::instance().copyFrom(
        *std::static_pointer_cast<PmPaymentConfigEntity>(merchant));

    PmTransactionEntity& session = PmTransactionEntity::instance();
    // The reset comes first, or it would wipe the payment fields set below.
    session.reset(false);
    session.paymentMethod = PaymentMethod::multiCode();
    session.amount = 1234567;
    session.goodsDescription = QStringLiteral("Coffee beans");
    session.sdkPaymentParameters.showPaymentResultView = true;
    // Subscribed after the reset, so setting up the session leaves no entry. Only statuses other
    // than idle and doing are kept: writing doing and then a final status adds one entry.
    finishWatch_ =
        session.sdkPaymentFinishStatus.subscribe([this](const QString& v, const QString&) {
            if (v != QLatin1String("idle") && v != QLatin1String("doing"))
                finishes << v;
        });

    window = std::make_unique<Window>();
    // The application must know its window before the driver presents a scene.
    Application::shared().setWindow(window.get());
    window->setRootViewController(std::make_shared<StandIn>());
    window->makeKeyAndVisible();
    QApplication::setActiveWindow(window.get());
    driver = std::make_unique<PcSdkSceneController>();
    driver->presentFullScreen(std::make_shared<StandIn>());
    ASSERT_TRUE(changer());
    ASSERT_TRUE(waitIdle());
    // The window's activation has been announced before a scene appears.
    drainEvents();
}

void QrSceneTest::TearDown() {
    // Lets running transitions end before the checks and before the scenes are taken apart.
    EXPECT_TRUE(waitIdle());
    for (const auto& r : gateway.requests())
        EXPECT_TRUE(r.digestValid) << "digest refused for " << r.path.toStdString();
    // No log line holds a wallet code the tests held up.
    EXPECT_FALSE(logLines.join('\n').contains(QStringLiteral("WALLET-")));
    EXPECT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000))
        << "a suspension of input was left behind";
    // Dropped before the session is reset further down, so that the reset is not recorded as a
    // finish.
    finishWatch_.reset();
    driver.reset();
    window->setRootViewController(nullptr);
    // The application was given a plain pointer to the window, so it has to let go before the
    // window is destroyed.
    Application::shared().setWindow(nullptr);
    Application::shared().setKeyWindow(nullptr);
    window.reset();
    drainEvents();
    CaptureDevice::setStillCameras({});
    // SetUp never turns this on, but a test may have, and the setting is shared with later tests.
    CameraAuthorization::shared().setHoldAnswers(false);
    CameraAuthorization::shared().setStatus(CaptureAuthorizationStatus::Authorized);
    PcOrientationManager::instance().resetForTesting();
    Animator::setInstant(false);
    Device::current().setUserInterfaceIdiom(std::nullopt);
    APIManager::sharedSession().timing = APIManager::Timing{};
    PcHttpConfig::instance().setCameraFacing(CameraFacing::Back);
    PmPaymentConfigEntity::instance().reset();
    PmTransactionEntity::instance().reset(false);
    Log::setSink(previousSink_);
}

void QrSceneTest::restart() {
    // TearDown checks the recorded requests, so they are cleared only after it. The scripts of
    // both commands are emptied too, and the next case counts its requests from zero.
    TearDown();
    gateway.clearRequests();
    gateway.setCommandScript(TransactionCommandType::MultiCodePayment, {});
    gateway.setCommandScript(TransactionCommandType::Inquiry, {});
    SetUp();
}

BcSceneChangerController* QrSceneTest::changer() const {
    return currentSceneChanger();
}

ViewController* QrSceneTest::active() const {
    BcSceneChangerController* c = changer();
    return c ? c->activeSceneViewController() : nullptr;
}

bool QrSceneTest::waitIdle(int ms) const {
    return runUntil(
        [this] {
            BcSceneChangerController* c = changer();
            BcSceneChangerController* root = rootSceneChanger();
            // A missing changer counts as idle, so this also succeeds once the library's screen is
            // gone.
            return (!c || !c->isAnimating()) && (!root || !root->isAnimating());
        },
        ms);
}

void QrSceneTest::push(std::shared_ptr<BsSceneBase> scene) {
    // Taken before the move empties `scene`; it serves only to recognise the scene once it is
    // active. A timeout is not reported here, which is why show() compares again.
    BsSceneBase* raw = scene.get();
    changer()->pushSceneWithStyle(std::move(scene),
                                  BcSceneChangerTransitionStyle::SlideRightToLeft);
    runUntil([this, raw] { return active() == raw && !changer()->isAnimating(); });
    drainEvents();
}

PsReadQRPayment* QrSceneTest::showWallet(const PaymentMethod& method, qint64 amount) {
    auto scene = std::dynamic_pointer_cast<PsReadQRPayment>(
        PaymentSceneMakers::readQRPayment(method, amount));
    // Null means that the maker gave another kind of scene or, below, that the scene did not
    // become active.
    if (!scene)
        return nullptr;
    auto* shown = show(scene);
    // The outcome is ignored on purpose: where the camera cannot run, the scene is still returned
    // after 3 seconds.
    if (shown)
        runUntil([shown] { return shown->isCaptureRunning(); }, 3000);
    return shown;
}

QImage QrSceneTest::pictureOf(const QString& qrText) {
    // The rectangle is in fractions of the picture. Its centre is 0.38 + 0.24 / 2 = 0.5 across and
    // 0.3 + 0.4 / 2 = 0.5 down, the middle of the picture.
    return sim::pictureWithCodes(QSize(1280, 720),
                                 {{MetadataObjectType::QRCode, qrText, {0.38, 0.3, 0.24, 0.4}}});
}

void QrSceneTest::holdUp(const QString& text) {
    backCamera->show(pictureOf(text));
}

void QrSceneTest::holdUp(const QList<sim::PlacedCode>& codes) {
    backCamera->show(sim::pictureWithCodes(QSize(1280, 720), codes));
}

void QrSceneTest::tap(QWidget* widget) {
    // A person's tap lands once the screen takes input again and nothing
    // lies over the control any more (an alert fading out, say).
    QPointer<QWidget> guard(widget);
    runUntil([&] { return !guard || reachable(guard); }, 3000);
    test::tap(guard);
}

AlertController* QrSceneTest::alert() {
    // Borrowed from the manager, so fetch it again after any wait instead of keeping it.
    return PcAlertControllerManager::instance().alertView().get();
}

::testing::AssertionResult QrSceneTest::answerAlert(const QString& message, const QString& title) {
    // Looks the button up afresh on each call, because the alert may be replaced between polls.
    // The message must match exactly, and an alert without one never matches.
    auto button = [&]() -> Button* {
        if (!alert() || alert()->message() != message)
            return nullptr;
        for (Button* b : alert()->buttons())
            if (b->text() == title)
                return b;
        return nullptr;
    };
    if (!runUntil([&] { return button() != nullptr; }, 6000))
        return ::testing::AssertionFailure()
               << "no alert \"" << message.toStdString() << "\" with \"" << title.toStdString()
               << "\"; shown: "
               << (alert() ? alert()->message().value_or(QString()).toStdString() : "none");
    runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000);
    // Returns once the tap is sent, without waiting for the alert to close.
    tap(button());
    return ::testing::AssertionSuccess();
}

int QrSceneTest::sent(TransactionCommandType command) const {
    int n = 0;
    for (const auto& r : gateway.requests())
        n += r.command == command ? 1 : 0;
    return n;
}

QList<QJsonObject> QrSceneTest::bodies(TransactionCommandType command) const {
    QList<QJsonObject> out;
    // Keeps the order of the gateway's list, so the entries can be compared by position.
    for (const auto& r : gateway.requests())
        if (r.command == command)
            out << r.json();
    return out;
}

} // namespace zorv::test
