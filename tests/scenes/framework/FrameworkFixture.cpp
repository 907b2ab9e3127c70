/*
 * Builds the world the scene tests run in and takes it down again. SetUp points the shared bundle,
 * device, animator and application objects at test values, then shows a window whose root is a
 * changer holding one recording scene; TearDown waits for quiet and undoes this. The scenes write
 * their lifecycle calls to one common log. Separate helpers reset the MP200 link and plug in a
 * simulated reader.
 */
#include "FrameworkFixture.h"

#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/MemoryLink.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Device.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "reader/mp200/PcEADSessionController.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/Tap.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QUuid>

namespace zorv::test {

void FwScene::bindOutlets(OutletBinder& b) {
    b.bind("titleLabel", titleLabel);
    b.bind("amountLabel", amountLabel);
    b.bind("backButton", backButton);
    b.bind("continueButton", continueButton);
    b.bind("cancelButton", cancelButton);
    b.bind("descriptionField", descriptionField);
}

void FwScene::setupContents() {
    ++setupCount;
    // The layout is a constructor argument, so a scene may come without this label.
    if (titleLabel)
        titleLabel->setText(QString::fromStdString(name_));
}

void FwScene::record(const char* call) {
    if (log_)
        log_->push_back(name_ + "." + call);
}

void FwScene::viewWillAppear(bool animated) {
    // Recorded before the base runs, so this entry precedes any that the base call leads to; the
    // other three overrides keep the same order.
    record("willAppear");
    BsSceneBase::viewWillAppear(animated);
}
void FwScene::viewDidAppear(bool animated) {
    record("didAppear");
    BsSceneBase::viewDidAppear(animated);
}
void FwScene::viewWillDisappear(bool animated) {
    record("willDisappear");
    BsSceneBase::viewWillDisappear(animated);
}
void FwScene::viewDidDisappear(bool animated) {
    record("didDisappear");
    BsSceneBase::viewDidDisappear(animated);
}

void FwScene::onContinue() {
    // Calling an empty std::function throws, so a scene without an action ignores the tap.
    if (continueAction)
        continueAction();
}

void FwScene::onBack() {
    if (backAction)
        backAction();
}

void FrameworkTest::SetUp() {
    // Saved before it is replaced, so that TearDown can put it back.
    oldOverlay_ = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(QStringLiteral(ZORV_FW_TEST_BUNDLE));
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    Animator::setInstant(true);
    window = std::make_unique<Window>();
    Application::shared().setWindow(window.get());
    root = makeScene("root");
    changer = BcSceneChangerController::create(root, 0.3);
    window->setRootViewController(changer);
    window->makeKeyAndVisible();
    // Qt gives a widget keyboard focus only in the active window, and tests of editing rely on
    // focus.
    QApplication::setActiveWindow(window.get());
}

void FrameworkTest::TearDown() {
    // EXPECT rather than ASSERT, so the shared state below is restored even after a timeout.
    EXPECT_TRUE(waitIdle());
    // Alerts end their suspension 0.6 s after they come up.
    EXPECT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000))
        << "a suspension of input was left behind";
    EXPECT_TRUE(runUntil([] { return Animator::runningCount() == 0; }, 3000));
    window->setRootViewController(nullptr);
    changer.reset();
    root.reset();
    // The application was given a raw pointer, so it is cleared before the window is destroyed.
    Application::shared().setWindow(nullptr);
    Application::shared().setKeyWindow(nullptr);
    window.reset();
    drainEvents();
    Animator::setInstant(false);
    Device::current().setUserInterfaceIdiom(std::nullopt);
    Bundle::current().setOverlayFolder(oldOverlay_);
}

std::shared_ptr<FwScene> FrameworkTest::makeScene(const std::string& name) {
    // Scenes share one log, so calls of different scenes appear in the order they happened.
    return std::make_shared<FwScene>(name, &log);
}

bool FrameworkTest::waitIdle(int ms) {
    // Without a changer there is nothing to wait for, and this counts as idle.
    return runUntil([this] { return !changer || !changer->isAnimating(); }, ms);
}

void FrameworkTest::tap(QWidget* w) {
    test::tap(w);
}

void resetMp200Link() {
    auto& controller = PcCardReaderMP200Controller::instance();
    PcMP200BluetoothConnect& link = controller.mp200Connect();
    controller.stop();
    link.setNameOfInitiative(QString());
    for (const auto& accessory : AccessoryManager::shared().connectedAccessories())
        AccessoryManager::shared().detach(accessory);
    // Whatever detaching has queued runs here, before the session and state are reset below.
    drainEvents();
    link.readerSessionController()->closeSession();
    link.setConnectedReaderSession(false);
    link.setMp200DeviceName(QString());
    link.blstatus().set(PcMP200BluetoothConnect::BT_OFFLINE);
    controller.resetMP200Data();
}

PluggedMp200::PluggedMp200()
    : name_(QStringLiteral("fw-mp200-") + QUuid::createUuid().toString(QUuid::Id128)),
      link_(MemoryLink::named(name_)), reader_(std::make_unique<sim::Mp200Simulator>()) {
    // The simulator is on the link before the accessory is announced, so a listener that connects
    // at once finds it there.
    reader_->attach(link_);
    AccessoryEndpoint endpoint;
    endpoint.kind = AccessoryEndpoint::Kind::Memory;
    endpoint.address = name_;
    endpoint.name = QStringLiteral("MP200");
    endpoint.protocolStrings = {QStringLiteral("com.zorv.mp200")};
    endpoint.serialNumber = QStringLiteral("SN00042");
    accessory_ = AccessoryManager::shared().attach(endpoint);
}

PluggedMp200::~PluggedMp200() {
    // Runs before the members are destroyed, so the accessory is detached while link and simulator
    // still exist.
    unplug();
}

void PluggedMp200::unplug() {
    // The handle is nulled as it is passed on, so the destructor does nothing after an explicit
    // unplug.
    if (accessory_)
        AccessoryManager::shared().detach(std::exchange(accessory_, nullptr));
}

} // namespace zorv::test
