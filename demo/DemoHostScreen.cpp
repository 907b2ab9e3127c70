/*
 * Puts up a small shop window for the library's screens to appear over and registers it as the
 * host window for as long as the object lives. The constructor builds, shows and registers the
 * widget; the destructor takes the registration back.
 */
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
    // This is a copy, so the colours take effect only once setPalette hands it back.
    QPalette palette = shop_->palette();
    palette.setColor(QPalette::Window, Theme::background);
    palette.setColor(QPalette::WindowText, Theme::ink);
    shop_->setPalette(palette);
    // The shop's name on top and the order being paid under it, so a
    // picture of the library over the shop shows whose screen is behind.
    auto* layout = new QVBoxLayout(shop_.get());
    layout->setContentsMargins(24, 32, 24, 32);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("zorv demo shop"), shop_.get());
    QFont font = title->font();
    font.setPixelSize(Theme::titleSize);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    for (const char* line :
         {"Coffee beans 200 g: 1,200 yen", "Drip bags: 300 yen", "To pay: 1,500 yen"}) {
        // The parent widget owns each label and deletes it along with shop_.
        auto* row = new QLabel(QString::fromLatin1(line), shop_.get());
        row->setAlignment(Qt::AlignCenter);
        layout->addWidget(row);
    }
    // The stretch takes the spare height, keeping the rows together at the top.
    layout->addStretch(1);
    shop_->show();
    ZorvHandler::setHostWindow(shop_.get());
}

DemoHostScreen::~DemoHostScreen() {
    // Runs before the shop_ member is destroyed, so the handler is cleared while the widget still
    // exists.
    ZorvHandler::setHostWindow(nullptr);
}

Window& DemoHostScreen::window() {
    // Asks the Application rather than shop_, and dereferences the result, so a window must exist
    // by then.
    return *Application::shared().window();
}

} // namespace zorv::demo
