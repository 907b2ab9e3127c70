#include "DemoHostScreen.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zorv::demo {

namespace {

// What the merchant's application shows while it is not taking money.
class ShopScreen : public ViewController {
public:
    ShopScreen() { setObjectName(QStringLiteral("ShopScreen")); }

protected:
    QWidget* loadView() override {
        auto* view = new QWidget;
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, Theme::background);
        palette.setColor(QPalette::WindowText, Theme::ink);
        view->setPalette(palette);
        auto* layout = new QVBoxLayout(view);
        auto* title = new QLabel(QStringLiteral("zorv demo shop"), view);
        QFont font = title->font();
        font.setPixelSize(Theme::titleSize);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        return view;
    }
};

} // namespace

DemoHostScreen::DemoHostScreen() {
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    window_ = std::make_unique<Window>();
    Application::shared().setWindow(window_.get());
    window_->setRootViewController(std::make_shared<ShopScreen>());
    window_->makeKeyAndVisible();
}

DemoHostScreen::~DemoHostScreen() {
    window_->setRootViewController(nullptr);
    Application::shared().setWindow(nullptr);
    Application::shared().setKeyWindow(nullptr);
}

} // namespace zorv::demo
