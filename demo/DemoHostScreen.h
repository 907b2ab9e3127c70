#pragma once

#include <QWidget>
#include <memory>

namespace zorv {
class Window;
}

namespace zorv::demo {

// The host application's own screen: a phone-size window showing the shop,
// handed to the library through the public facade, so the library's scenes
// and alerts show over it. It is taken back and closed with this object.
class DemoHostScreen {
public:
    DemoHostScreen();
    ~DemoHostScreen();
    DemoHostScreen(const DemoHostScreen&) = delete;
    DemoHostScreen& operator=(const DemoHostScreen&) = delete;

    QWidget& shop() { return *shop_; }
    // The library's window over the shop, which the screen driver watches.
    Window& window();

private:
    std::unique_ptr<QWidget> shop_;
};

} // namespace zorv::demo
