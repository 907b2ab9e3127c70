/*
 * Drives mileage payment scenes against a local fake gateway and gives tests ways to act like a
 * person and look at the outcome. SetUp makes the gateway and the library's configuration agree,
 * then installs the scene makers; a test starts a payment, works through alerts and fields, and
 * checks the top scene or the requests the gateway recorded. The session, configuration and scene
 * makers are shared by the whole process, so TearDown must put the makers back.
 */
#include "MileageFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PmTransactionEntity.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "scenes/card/CardScenes.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/framework/PaymentLedger.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcSdkSceneController.h"
#include "scenes/framework/PsApplicationViewController.h"
#include "scenes/framework/SelectNextScene.h"
#include "scenes/mileage-qr/MileageScenes.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace zorv::test {

void MileageTest::SetUp() {
    EntryTest::SetUp();
    // Each test is one payment, with its own money.
    PaymentLedger::begin();
    // Listening comes before the library is pointed at the gateway. The account set here and the
    // login and password given to the config below must stay equal, as both sides use them for the
    // same exchange.
    ASSERT_TRUE(gateway.listenPlain());
    gateway.setAccount(QStringLiteral("merchant-7"), QStringLiteral("s3cret-pass"));
    ASSERT_TRUE(gateway.pointLibraryHere(makeTempFolder(QStringLiteral("mileage-gateway"))));
    PcHttpConfig& config = PcHttpConfig::instance();
    config.setLoginId(QStringLiteral("merchant-7"));
    config.setPassword(QStringLiteral("s3cret-pass"));
    config.setMerchantPassword(QString());
    installCardScenes();
    installMileageScenes();
}

void MileageTest::presentInLibraryScreen(std::shared_ptr<BsSceneBase> first) {
    // The host scene is on screen before the operation presents over it. The scene changer is then
    // polled for, and `changer` takes shared ownership of it, so it stays valid for the test's
    // later steps.
    hostRoot = std::make_shared<ViewController>();
    window->setRootViewController(hostRoot);
    window->makeKeyAndVisible();
    QApplication::setActiveWindow(window.get());
    operation = std::make_unique<PcSdkSceneController>();
    operation->presentFullScreen(std::move(first));
    ASSERT_TRUE(runUntil([] { return currentSceneChanger() != nullptr; }));
    changer = std::static_pointer_cast<BcSceneChangerController>(
        currentSceneChanger()->shared_from_this());
    ASSERT_TRUE(waitIdle());
    drainEvents();
}

void MileageTest::TearDown() {
    EntryTest::TearDown();
    operation.reset();
    hostRoot.reset();
    using Kind = MemberNumberScene::Kind;
    installMileageScenes();
    MemberNumberScene::setMaker(Kind::Card, {});
    MemberNumberScene::setMaker(Kind::Qr, {});
}

void MileageTest::startPayment(const char* methodCode) {
    // A payment of its own, with its own money.
    PaymentLedger::begin();
    auto& s = PmTransactionEntity::instance();
    // The code is looked up within the mileage category, so `methodCode` has to be one that
    // category knows.
    s.paymentMethod =
        PaymentMethod::fromCode(QString::fromLatin1(methodCode), PaymentMethod::Category::Mileage);
    s.sdkPaymentParameters.showInputAmountView = true;
}

void MileageTest::standInFor(MemberNumberScene::Kind kind) {
    // `kind` is captured by value because the maker runs long after this call returns. Each run
    // makes a new scene.
    MemberNumberScene::setMaker(kind, [kind] { return std::make_shared<OtherMemberScene>(kind); });
}

std::shared_ptr<AlertController> MileageTest::alert() const {
    return PcAlertControllerManager::instance().alertView();
}

QString MileageTest::alertText() const {
    const auto a = alert();
    // No alert and an alert without a message both give an empty string, so use alert() to tell
    // them apart.
    return a ? a->message().value_or(QString()) : QString();
}

bool MileageTest::tapAlertButton(const QString& title) {
    std::shared_ptr<AlertController> shown;
    Button* button = nullptr;
    const bool up = runUntil([&] {
        shown = alert();
        // Cleared on each poll, so a button found on an earlier alert is never tapped. If two
        // buttons share the title, the last one wins.
        button = nullptr;
        if (!shown || !shown->isViewLoaded() || !shown->view()->isVisible())
            return false;
        for (Button* b : shown->buttons())
            if (b->text() == title)
                button = b;
        return button != nullptr && !Application::shared().isIgnoringInteractionEvents();
    });
    if (!up)
        return false;
    test::tap(button);
    // Success means the tapped alert is gone or another has taken its place. Holding `shown` keeps
    // the old alert alive, so a new one cannot reuse its address and look unchanged.
    return runUntil([&] { return alert() != shown; }) && waitIdle();
}

void MileageTest::paste(QWidget* field, const QString& text) {
    // Going through the clipboard and the paste keys exercises the field's own paste handling,
    // which setting its text would bypass. The clipboard keeps the text afterwards.
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(field, QKeySequence::Paste);
}

int MileageTest::accrualsSent() const {
    int n = 0;
    for (const auto& r : gateway.requests())
        n += r.command == TransactionCommandType::MileAccural;
    return n;
}

const sim::RecordedRequest* MileageTest::lastAccrual() const {
    // Searches from the newest request back. The result points into the gateway's list, so read it
    // before that list changes.
    for (auto it = gateway.requests().rbegin(); it != gateway.requests().rend(); ++it)
        if (it->command == TransactionCommandType::MileAccural)
            return &*it;
    return nullptr;
}

const MileInputGoodsInfo* MileageTest::resultGoods() const {
    // The condition groups as (success or failure) before the `?`. The cast goes across to the
    // goods interface and gives null if the scene lacks it.
    return onSuccessScene() || onFailureScene() ? dynamic_cast<const MileInputGoodsInfo*>(top())
                                                : nullptr;
}

void MileageTest::showResultScreens() {
    PmTransactionEntity::instance().sdkPaymentParameters.showPaymentResultView = true;
}

bool MileageTest::resultScreenInFront() const {
    auto* result = dynamic_cast<ViewController*>(top());
    if (!resultGoods() || !result || !result->isViewLoaded() || !window)
        return false;
    QWidget* v = result->view();
    // Hit-tests the centre of the result view in window coordinates. A covering widget makes `hit`
    // something outside `v`, and a view halfway through a fade, at alpha 0.5 say, fails the
    // opacity check.
    const QPoint middle = v->mapTo(window.get(), v->rect().center());
    QWidget* hit = window->childAt(middle);
    return view::alpha(v) == 1.0 && (hit == v || v->isAncestorOf(hit));
}

bool MileageTest::onFailureScene() const {
    return dynamic_cast<PsPaymentFailure*>(top()) != nullptr;
}

bool MileageTest::onSuccessScene() const {
    return dynamic_cast<PsPaymentSuccess*>(top()) != nullptr;
}

} // namespace zorv::test
