#pragma once

#include "platform/accessory/Accessory.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/BsSceneBase.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace zorv {
class MemoryLink;
namespace sim {
class Mp200Simulator;
}
} // namespace zorv

namespace zorv::test {

// A payment-like scene from the test bundle's layout "FwSampleScene": a
// title bar with a back button, an amount card, a text field and two buttons.
// It records its lifecycle calls in `log` as "<name>.<call>".
class FwScene : public BsSceneBase {
    Q_OBJECT
public:
    explicit FwScene(std::string name, std::vector<std::string>* log = nullptr,
                     const QString& layout = QStringLiteral("FwSampleScene"))
        : BsSceneBase(layout), name_(std::move(name)), log_(log) {}

    QPointer<QLabel> titleLabel, amountLabel;
    QPointer<Button> backButton, continueButton, cancelButton;
    QPointer<TextField> descriptionField;
    int setupCount = 0;
    std::function<void()> continueAction, backAction;

    const std::string& name() const { return name_; }
    void bindOutlets(OutletBinder& b) override;
    void setupContents() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

public slots:
    void onContinue();
    void onBack();

private:
    void record(const char* call);
    std::string name_;
    std::vector<std::string>* log_;
};

// A second scene class, for the lookups by class.
class FwOtherScene : public FwScene {
    Q_OBJECT
public:
    using FwScene::FwScene;
};

// Stands for the application container: the library's own screen is the
// window's root while a changer with this scene first is.
class FwContainer : public FwScene {
    Q_OBJECT
    Q_CLASSINFO("zorvApplicationScene", "true")
public:
    using FwScene::FwScene;
};

// A window whose root is a scene changer (0.3 s) with one FwScene "root",
// made key and visible; animations finish at once unless a test turns them
// back on. Tear-down checks that no suspension of input was left behind.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<FwScene> makeScene(const std::string& name);
    // Waits until the changer is idle again.
    bool waitIdle(int ms = 3000);
    static void tap(QWidget* w);

    std::vector<std::string> log;
    std::unique_ptr<Window> window;
    std::shared_ptr<FwScene> root;
    std::shared_ptr<BcSceneChangerController> changer;

private:
    QString oldOverlay_;
};

// Puts the MP200 link back as a fresh process has it: no reader attached, no
// session, offline, no reader name, no handlers and nobody owning it.
void resetMp200Link();

// A simulated MP200 with serial number "SN00042", plugged in while this lives.
class PluggedMp200 {
public:
    PluggedMp200();
    ~PluggedMp200();
    PluggedMp200(const PluggedMp200&) = delete;
    PluggedMp200& operator=(const PluggedMp200&) = delete;

    void unplug();

private:
    QString name_;
    std::shared_ptr<MemoryLink> link_;
    std::unique_ptr<sim::Mp200Simulator> reader_;
    AccessoryPtr accessory_;
};

} // namespace zorv::test
