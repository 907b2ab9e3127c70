#include "FrameworkFixture.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Device.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>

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
    if (titleLabel)
        titleLabel->setText(QString::fromStdString(name_));
}

void FwScene::record(const char* call) {
    if (log_)
        log_->push_back(name_ + "." + call);
}

void FwScene::viewWillAppear(bool animated) {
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
    if (continueAction)
        continueAction();
}

void FwScene::onBack() {
    if (backAction)
        backAction();
}

void FrameworkTest::SetUp() {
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
    QApplication::setActiveWindow(window.get());
}

void FrameworkTest::TearDown() {
    EXPECT_TRUE(waitIdle());
    // Alerts end their suspension 0.6 s after they come up.
    EXPECT_TRUE(runUntil([] { return !Application::shared().isIgnoringInteractionEvents(); }, 3000))
        << "a suspension of input was left behind";
    EXPECT_TRUE(runUntil([] { return Animator::runningCount() == 0; }, 3000));
    window->setRootViewController(nullptr);
    changer.reset();
    root.reset();
    Application::shared().setWindow(nullptr);
    Application::shared().setKeyWindow(nullptr);
    window.reset();
    drainEvents();
    Animator::setInstant(false);
    Device::current().setUserInterfaceIdiom(std::nullopt);
    Bundle::current().setOverlayFolder(oldOverlay_);
}

std::shared_ptr<FwScene> FrameworkTest::makeScene(const std::string& name) {
    return std::make_shared<FwScene>(name, &log);
}

bool FrameworkTest::waitIdle(int ms) {
    return runUntil([this] { return !changer || !changer->isAnimating(); }, ms);
}

void FrameworkTest::tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace zorv::test
