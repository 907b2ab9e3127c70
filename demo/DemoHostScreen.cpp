#include "DemoHostScreen.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "zorv/ZorvHandler.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zorv::demo {

DemoHostScreen::DemoHostScreen() : shop_(std::make_unique<QWidget>()) {
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    shop_->setObjectName(QStringLiteral("ShopScreen"));
    shop_->setWindowTitle(QStringLiteral("zorv demo shop"));
    shop_->resize(Screen::mainBounds().size());
    shop_->setAutoFillBackground(true);
    QPalette palette = shop_->palette();
    palette.setColor(QPalette::Window, Theme::background);
    palette.setColor(QPalette::WindowText, Theme::ink);
    shop_->setPalette(palette);
    auto* layout = new QVBoxLayout(shop_.get());
    auto* title = new QLabel(QStringLiteral("zorv demo shop"), shop_.get());
    QFont font = title->font();
    font.setPixelSize(Theme::titleSize);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    shop_->show();
    ZorvHandler::setHostWindow(shop_.get());
}

DemoHostScreen::~DemoHostScreen() {
    ZorvHandler::setHostWindow(nullptr);
}

Window& DemoHostScreen::window() {
    return *Application::shared().window();
}

} // namespace zorv::demo
