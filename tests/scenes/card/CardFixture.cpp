/*
 * Sets up and clears away what a card scene test needs: a session with a payment in it, a fake
 * gateway, a window with a scene changer, and records of finish statuses and log lines. It also
 * acts for the person by signing, tapping and answering alerts, each after waiting for the screen
 * to take input. Much of the state is shared by the whole process, so TearDown puts back what
 * SetUp changed. restart() runs both again within one test.
 */
#include "CardFixture.h"

#include "gateway/APIManager.h"
#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "scenes/card/CardScenes.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QPointer>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace zorv::test {

namespace {
// The scene below the signature, as the card-reading scene would be.
class ReadingStandIn : public BsSceneBase {
public:
    ReadingStandIn() : BsSceneBase(QString()) {}
};
} // namespace

void CardSceneTest::SetUp() {
    // Each test is one payment, with its own money.
    PaymentLedger::begin();
    finishes.clear();
    logLines.clear();
    // The sink writes into this fixture without a lock, so lines should come from one thread only.
    // The earlier sink is kept for TearDown to put back.
    previousSink_ = Log::setSink([this](LogArea, const QString& line) { logLines << line; });
    Device::current().setUserInterfaceIdiom(idiom);
    PcLanguageManager::instance().setCurrentLanguage(LanguageTypeInApp::ENGLISH);
    Animator::setInstant(true);
    installCardScenes();

    // restart() comes through here again with the same gateway, which is already listening and
    // keeps its port.
    if (gateway.port() == 0) {
        ASSERT_TRUE(gateway.listenPlain());
    }
    // The gateway and the library must hold the same account, because TearDown expects a valid
    // digest on every recorded request.
    gateway.setAccount(QStringLiteral("merchant-0042"), QStringLiteral("pa55-word!"));
    ASSERT_TRUE(gateway.pointLibraryHere(makeTempFolder(QStringLiteral("card-gateway"))));
    PcHttpConfig& config = PcHttpConfig::instance();
    config.setLoginId(QStringLiteral("merchant-0042"));
    config.setPassword(QStringLiteral("pa55-word!"));
    config.setMerchantPassword(QString());
    config.setCardReaderType(CardReaderType::MP200);
    // Short limits keep a test of an unanswered request brief. TearDown restores the defaults.
    APIManager::sharedSession().timing.requestTimeoutMs = 1500;
    APIManager::sharedSession().timing.uploadTimeoutMs = 1500;

    PmTransactionEntity& session = PmTransactionEntity::instance();
    // The reset comes before the presets, which it would otherwise wipe.
    session.reset(false);
    session.paymentMethod = PaymentMethod::credit();
    session.amount = 12345;
    session.orderReferenceId = QStringLiteral("KXNQBLWE-1");
    session.card.orderID = QStringLiteral("A1");
    session.card.cardProviderCode = QStringLiteral("VI");
    session.sdkPaymentParameters.showPaymentResultView = true;
    finishWatch_ =
        session.sdkPaymentFinishStatus.subscribe([this](const QString& v, const QString&) {
            // Only end statuses are recorded, so a test can compare the list directly with the one
            // finish it expects.
            if (v != QLatin1String("idle") && v != QLatin1String("doing"))
                finishes << v;
        });

    window = std::make_unique<Window>();
    Application::shared().setWindow(window.get());
    window->setRootViewController(std::make_shared<ReadingStandIn>());
    window->makeKeyAndVisible();
    QApplication::setActiveWindow(window.get());
    driver = std::make_unique<PcSdkSceneController>();
    // The driver is presented over the root scene, and the changer the tests work with exists only
    // from here on.
    driver->presentFullScreen(std::make_shared<ReadingStandIn>());
    ASSERT_TRUE(changer());
    ASSERT_TRUE(waitIdle());
}

void CardSceneTest::TearDown() {
    EXPECT_TRUE(waitIdle());
    // Covers the whole run, because restart() clears the recorded requests only after this check.
    for (const auto& r : gateway.requests())
        EXPECT_TRUE(r.digestValid) << "digest refused for " << r.path.toStdString();
    // No log line may hold the signature image.
    EXPECT_FALSE(logText().contains(QStringLiteral("PNG")));
    EXPECT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000))
        << "a suspension of input was left behind";
    // The subscription goes before the session is reset below, so the reset cannot add to the
    // finishes.
    finishWatch_.reset();
    driver.reset();
    // The window lets go of its scenes while it still exists, and the application forgets its raw
    // pointers to the window before the window is destroyed.
    window->setRootViewController(nullptr);
    Application::shared().setWindow(nullptr);
    Application::shared().setKeyWindow(nullptr);
    window.reset();
    drainEvents();
    PcOrientationManager::instance().resetForTesting();
    Device::current().setOrientation(InterfaceOrientation::Portrait);
    Animator::setInstant(false);
    Device::current().setUserInterfaceIdiom(std::nullopt);
    APIManager::sharedSession().timing = APIManager::Timing{};
    PmTransactionEntity::instance().reset(false);
    // Restored last, so lines logged while taking things down still reach this fixture.
    Log::setSink(previousSink_);
}

// SetUp and TearDown are virtual, so a derived fixture's overrides run as well. Only the three
// scripts below are emptied; a fixture that scripts other commands has to clear them itself.
void CardSceneTest::restart() {
    TearDown();
    gateway.clearRequests();
    gateway.setCommandScript(TransactionCommandType::Capture, {});
    gateway.setCommandScript(TransactionCommandType::Inquiry, {});
    gateway.setCommandScript(TransactionCommandType::Terminate, {});
    SetUp();
}

BcSceneChangerController* CardSceneTest::changer() const {
    return currentSceneChanger();
}

ViewController* CardSceneTest::active() const {
    BcSceneChangerController* c = changer();
    return c ? c->activeSceneViewController() : nullptr;
}

bool CardSceneTest::waitIdle(int ms) const {
    return runUntil(
        [this] {
            BcSceneChangerController* c = changer();
            BcSceneChangerController* root = rootSceneChanger();
            // A changer that does not exist counts as idle, so the wait also succeeds before one
            // is shown or after it is gone.
            return (!c || !c->isAnimating()) && (!root || !root->isAnimating());
        },
        ms);
}

PsSignature* CardSceneTest::showSignature() {
    // A flow shows the signature over the approval it completes.
    if (const auto ledger = PaymentLedger::current();
        ledger->money() == PaymentLedger::Money::None) {
        // A ledger without money is first taken through an approved order. One that already holds
        // money is left as the test made it.
        ledger->send(PaymentLedger::Ask::NewOrder, "approved card", {});
        ledger->approved();
    }
    SelectNextScene::showSignature(changer());
    if (!runUntil([this] { return activeAs<PsSignature>() && !changer()->isAnimating(); }))
        return nullptr;
    // The landscape request has been carried out.
    runUntil([] { return PcOrientationManager::isLandscape(); }, 2000);
    // The wait for landscape is not checked, so a screen that does not turn within 2 s still gives
    // the signature scene.
    return activeAs<PsSignature>();
}

void CardSceneTest::sign(QWidget* canvas) {
    const QRect r = canvas->rect();
    // On a 300 by 150 canvas the stroke starts at (60, 75). The moves swing between y 45 and y 105
    // while x grows by about 21.4 each time, reaching about 231 at the eighth, and the release is
    // at (240, 75). All points stay inside the pad.
    const QPoint from(r.width() / 5, r.height() / 2);
    runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000);
    // A finger signs only where nothing lies over the pad.
    EXPECT_TRUE(reachable(canvas)) << whyUnreachable(canvas).toStdString();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i) {
        const QPointF at(from.x() + i * r.width() / 14.0,
                         from.y() + ((i % 2) ? -1 : 1) * r.height() / 5.0);
        // The move has to carry the left button as held, so that it counts as part of a drag.
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(r.width() * 4 / 5, r.height() / 2));
}

void CardSceneTest::tap(QWidget* widget) {
    // A person's tap lands once the screen takes input again and nothing
    // lies over the control any more (an alert fading out, say).
    QPointer<QWidget> guard(widget);
    runUntil([&] { return !guard || reachable(guard); }, 3000);
    // Qualified because this method hides the free function of the same name. The tap is tried
    // even if the wait ran out.
    test::tap(guard);
}

AlertController* CardSceneTest::alert() {
    return PcAlertControllerManager::instance().alertView().get();
}

::testing::AssertionResult CardSceneTest::answerAlert(const QString& message,
                                                      const QString& title) {
    // Looks the button up anew at each call, since alerts come and go while events run. Both the
    // message and the title must match exactly.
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
    // Alerts take input a moment after they come up.
    runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000);
    // Success means the button was found and tapped. The alert may still be fading out, which the
    // next tap() waits for.
    tap(button());
    return ::testing::AssertionSuccess();
}

// Counts requests since the last restart(), with repeated sends of one command counted one by one.
int CardSceneTest::sent(TransactionCommandType command) const {
    int n = 0;
    for (const auto& r : gateway.requests())
        n += r.command == command ? 1 : 0;
    return n;
}

} // namespace zorv::test
